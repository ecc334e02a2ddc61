#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qmd::shell {

// ok: payload is the JSON text of the result; otherwise the error text the script's promise rejects with.
struct BridgeAnswer {
  bool ok = false;
  std::string payload;
};

// Answers a bridge message once, from any thread. Dropping it unanswered leaves the script without an answer.
using BridgeReply = std::function<void(BridgeAnswer)>;

// A value's JSON text; text that is not UTF-8 in it is given with U+FFFD for the bytes that are not.
BridgeAnswer answer_value(const nlohmann::json& value);
// A refusal with its text, made UTF-8 likewise.
BridgeAnswer answer_error(std::string_view text);
// The refusal of a command that threw in place of answering: "<doing> failed: <the exception's text>".
BridgeAnswer answer_failure(std::string_view doing, const std::exception_ptr& failure);

}  // namespace qmd::shell

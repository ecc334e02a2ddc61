#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace qmd::shell {

// ok: payload is the JSON text of the result; otherwise the error text the script's promise rejects with.
struct BridgeAnswer {
  bool ok = false;
  std::string payload;
};

// Answers a bridge message once, from any thread. Dropping it unanswered leaves the script without an answer.
using BridgeReply = std::function<void(BridgeAnswer)>;

BridgeAnswer answer_value(const nlohmann::json& value);
BridgeAnswer answer_error(std::string text);

}  // namespace qmd::shell

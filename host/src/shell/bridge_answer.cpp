#include "shell/bridge_answer.hpp"

#include <utility>

namespace qmd::shell {

BridgeAnswer answer_value(const nlohmann::json& value) { return {true, value.dump()}; }
BridgeAnswer answer_error(std::string text) { return {false, std::move(text)}; }

}  // namespace qmd::shell

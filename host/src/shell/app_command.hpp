#pragma once

#include <functional>

#include <nlohmann/json.hpp>

#include "shell/bridge_answer.hpp"

namespace qmd::shell {

// Carries out one of the application's own commands. Called on the main thread, so it must not wait there; it
// answers exactly once, from any thread.
using AppCommand = std::function<void(const nlohmann::json& payload, BridgeReply reply)>;

}  // namespace qmd::shell

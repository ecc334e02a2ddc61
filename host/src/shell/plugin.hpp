#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_authority.hpp"
#include "shell/bridge_answer.hpp"

namespace qmd::shell {

// Carries out one command of a plugin; runs on a worker thread. Nothing when it knows no such command.
using CommandHandler = std::function<std::optional<BridgeAnswer>(
    std::string_view command, const nlohmann::json& payload, const AccessAuthority& authority)>;

struct Plugin {
  std::string name;
  std::vector<std::string> scripts;  // run in the bridge's isolated world, with `invoke` in reach
  CommandHandler run;
};

}  // namespace qmd::shell

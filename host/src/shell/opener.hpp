#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "shell/error.hpp"
#include "shell/plugin.hpp"

namespace qmd::shell {

// Hands a URL to the system's default handler for its scheme; an Error with the failure's text when it cannot.
using UrlLauncher = std::function<std::expected<void, Error>(const std::string& url)>;

inline constexpr std::string_view OPENER_PLUGIN = "opener";

// The opener plugin: `open_url` within the URL scope that the authority grants. With link handling on, a click on a
// link meant for a new window (target "_blank", or any link with Ctrl or Shift held) whose scheme is http, https,
// mailto or tel goes to the default handler instead of the web view.
Plugin opener_plugin(bool link_handling, UrlLauncher launcher);

}  // namespace qmd::shell

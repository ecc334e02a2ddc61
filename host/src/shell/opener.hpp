#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/shell_app.hpp"

namespace qmd {

// Hands a URL to the system's default handler for its scheme; the failure's text, or nothing on success.
using UrlLauncher = std::function<std::optional<std::string>(const std::string& url)>;

inline constexpr std::string_view OPENER_PLUGIN = "opener";

// The default handler registered with the desktop (GIO's, without a shell).
std::optional<std::string> launch_default_handler(const std::string& url);

// The opener plugin: `open_url` within the URL scope that the context's authority grants. With link handling on,
// a click on a link meant for a new window (target "_blank", or any link with Ctrl or Shift held) whose scheme is
// http, https, mailto or tel goes to the default handler instead of the web view.
Plugin opener_plugin(bool link_handling, UrlLauncher launcher = launch_default_handler);

}  // namespace qmd

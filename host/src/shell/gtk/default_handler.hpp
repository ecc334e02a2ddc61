#pragma once

#include <expected>
#include <string>

#include "shell/error.hpp"

namespace qmd::gtk {

// Hands a URL to the default handler registered with the desktop for its scheme (GIO's, without a shell).
std::expected<void, shell::Error> launch_default_handler(const std::string& url);

}  // namespace qmd::gtk

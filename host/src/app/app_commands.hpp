#pragma once

#include <array>
#include <string_view>

namespace qmd::app {

// The application's own bridge commands, carried out by the desktop host. Each is let through only for
// the page's own origin; adding one is one line here.
inline constexpr std::array<std::string_view, 4> APP_COMMANDS = {
    "read_token",
    "store_token",
    "clear_token",
    "check_storage_room",
};

}  // namespace qmd::app

#pragma once

#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "shell/error.hpp"
#include "shell/window_shell.hpp"

namespace qmd::gtk {

// The window shell's backend on GTK 3 and WebKitGTK 4.1 for a process started with these command-line arguments
// (only the build made for tests looks at them); an Error when GTK cannot start (no display, for one).
std::expected<std::unique_ptr<shell::WindowBackend>, shell::Error> make_backend(
    const shell::ProgramIdentity& identity, const std::vector<std::string>& arguments);

}  // namespace qmd::gtk

#pragma once

#include <expected>
#include <memory>

#include "shell/panic.hpp"
#include "shell/window_shell.hpp"

namespace qmd::gtk {

// The window shell's backend on GTK 3 and WebKitGTK 4.1; an Error when GTK cannot start (no display, for one).
std::expected<std::unique_ptr<shell::WindowBackend>, shell::Error> make_backend(const shell::ProgramIdentity& identity);

}  // namespace qmd::gtk

#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/context.hpp"

namespace qmd {

// The file keeps the name lib: the fatal report gives src/lib.cpp as the place of the host's own failures.

// Builds the context and runs the window shell until the process ends; never returns. The process's command-line
// arguments go to the window shell as they came; the product interprets none of them.
[[noreturn]] void run(std::vector<std::string> arguments);

// The start-up thread on which the context is built.
inline constexpr std::string_view CONTEXT_THREAD_NAME = "quorvix-shell create app context";
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

using ContextBuilder = app::AppContext (*)(shell::EmbeddedAssetTable);

// Runs build on the start-up thread with the table moved into it and joins it at once. When the thread cannot be
// started that is a panic here; when build panics there, the process ends with status 101 after a notice.
app::AppContext build_context_on_startup_thread(shell::EmbeddedAssetTable table,
                                                ContextBuilder build = app::build_app_context,
                                                std::size_t stack_size = CONTEXT_THREAD_STACK);

}  // namespace qmd

#pragma once

#include <cstddef>
#include <string_view>

#include "app/context.hpp"

namespace quorvix_merchant_desktop_lib {

// Builds the context and runs the window shell until the process ends; never returns.
[[noreturn]] void run();

// The start-up thread on which the context is built.
inline constexpr std::string_view CONTEXT_THREAD_NAME = "quorvix-shell create app context";
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

using ContextBuilder = qmd::AppContext (*)(qmd::EmbeddedAssetTable);

// Runs build on the start-up thread with the table moved into it and joins it at once. When the thread cannot be
// started that is a panic here; when build panics there, the process ends with status 101 after a notice.
qmd::AppContext build_context_on_startup_thread(qmd::EmbeddedAssetTable table, ContextBuilder build = qmd::build_app_context,
                                                std::size_t stack_size = CONTEXT_THREAD_STACK);

}  // namespace quorvix_merchant_desktop_lib

#pragma once

namespace qmd::shell {

// Makes running out of memory and stack overflows end the process with their one-line reports on standard error
// instead of silently: call first thing in main, on the main thread.
void install_process_guards();

// Lets a stack overflow on the calling thread be reported (each thread needs its own signal stack for that).
// install_process_guards does this for the main thread; threads of our own call it when they start.
void guard_current_thread_stack();

}  // namespace qmd::shell

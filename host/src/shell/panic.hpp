#pragma once

#include <expected>
#include <functional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

#include "shell/error.hpp"

namespace qmd::shell {

// Thrown by panic() to unwind the failing thread. Deliberately not a std::exception, so that no
// `catch (const std::exception&)` on the way swallows a fatal failure.
struct PanicUnwind {
  std::string message;
};

// Writes the fatal-failure report to standard error and unwinds the calling thread:
//
//   <empty line>
//   thread '<name>' (<os thread id>) panicked at <file>:<line>:<column>:
//   <message>
//
// The first report of the process is followed by a one-line hint on how to get a backtrace (or by the
// backtrace itself when QMD_BACKTRACE=1 is set). <file> is the source path relative to host/.
[[noreturn]] void panic(std::string message, std::source_location where = std::source_location::current());

// Whether a fatal report ends with a stack backtrace in place of the hint below: QMD_BACKTRACE=1. Reads the
// environment and allocates nothing, so that a report of the heap running out can ask too.
bool backtrace_wanted();
inline constexpr std::string_view BACKTRACE_HINT =
    "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n";

// Writes the fatal-failure report and ends the process at once with status 101, unwinding nothing and running no
// exit handler: for a failure met inside C code, which cannot be unwound through, after which nothing else of the
// process can be trusted to run (the display gone, for one).
[[noreturn]] void fatal_exit(std::string message, std::source_location where = std::source_location::current());

// Runs work to its end on a thread whose failures no one waits for (a worker). A panic there has written its report;
// any other exception that escapes the work gets one too, at where. Nothing escapes.
void run_reporting_failures(const std::function<void()>& work,
                            std::source_location where = std::source_location::current());

// Names the calling thread for its fatal-failure reports and, truncated to what the OS allows, for the OS.
void set_current_thread_name(std::string name);
// "main" on the main thread unless renamed; threads that were never named report "<unnamed>".
std::string_view current_thread_name();

// Runs body; 101 when a panic unwound out of it, or any other exception, which gets its report here at where; else 0.
int exit_status_of(const std::function<void()>& body, std::source_location where = std::source_location::current());

// Takes the value of a result that must hold one; an Error there is a fatal failure, reported at the
// caller's place.
template <class T>
T required(std::expected<T, Error> result, std::source_location where = std::source_location::current()) {
  if (!result)
    panic(std::string(std::bad_expected_access<Error>(result.error()).what()) + ": " + result.error().message, where);
  return std::move(*result);
}

}  // namespace qmd::shell

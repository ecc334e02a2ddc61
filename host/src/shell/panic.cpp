/*
 * Writes fatal-failure reports to standard error. panic writes a report and then throws
 * PanicUnwind, while fatal_exit writes one and then calls _exit. The two wrappers,
 * run_reporting_failures and exit_status_of, catch PanicUnwind without a second report, since one
 * is already written. Any other exception they catch is reported through the same write_report.
 * Each thread's name and OS id head its reports.
 */
#include "shell/panic.hpp"

#include <execinfo.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace qmd::shell {
namespace {

// This is per thread. When it is unset, current_thread_name picks "main" or "<unnamed>".
thread_local std::optional<std::string> thread_name;
// The exchange returns false to exactly one caller in the whole process, so only one report can
// carry the hint, even when two threads panic at once.
std::atomic<bool> reported_before{false};

// Reports name the source file relative to host/, whatever folder the build ran in.
std::string_view host_relative(std::string_view file) {
  // The macro is a string literal joined at compile time. For example, "<dir>/src/shell/panic.cpp"
  // is reported as "src/shell/panic.cpp".
  constexpr std::string_view host_dir = QMD_HOST_SOURCE_DIR "/";
  if (file.starts_with(host_dir)) return file.substr(host_dir.size());
  return file;
}

void write_all(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  // The flush is needed because fatal_exit's _exit does not flush stdio buffers.
  std::fflush(stderr);
}

// What an exception that is not a panic says of itself.
std::string describe(std::exception_ptr escaped) {
  try {
    // Rethrowing is the only way to learn the exception's dynamic type.
    std::rethrow_exception(escaped);
  } catch (const std::exception& exception) {
    return std::string("uncaught exception: ") + exception.what();
  } catch (...) {
    return "uncaught exception of a type that is not a std::exception";
  }
}

void write_report(const std::string& message, std::source_location where) {
  std::string report = "\nthread '";
  report += current_thread_name();
  report += "' (" + std::to_string(gettid()) + ") panicked at ";
  report += host_relative(where.file_name());
  report += ":" + std::to_string(where.line()) + ":" + std::to_string(where.column()) + ":\n";
  report += message;
  report += "\n";
  const bool first = !reported_before.exchange(true);
  const bool with_backtrace = backtrace_wanted();
  if (first && !with_backtrace) {
    report += BACKTRACE_HINT;
  }
  write_all(report);
  if (with_backtrace) {
    // Up to 64 frames are captured. backtrace_symbols_fd writes straight to the descriptor, after
    // the report was already flushed, so the two stay in order.
    void* frames[64];
    const int count = backtrace(frames, 64);
    write_all("stack backtrace:\n");
    backtrace_symbols_fd(frames, count, fileno(stderr));
  }
}

}  // namespace

bool backtrace_wanted() {
  const char* setting = std::getenv("QMD_BACKTRACE");
  return setting != nullptr && std::strcmp(setting, "1") == 0;
}

void panic(std::string message, std::source_location where) {
  write_report(message, where);
  throw PanicUnwind{std::move(message)};
}

void fatal_exit(std::string message, std::source_location where) {
  write_report(message, where);
  ::_exit(101);
}

void run_reporting_failures(const std::function<void()>& work, std::source_location where) {
  try {
    work();
  } catch (const PanicUnwind&) {
    // Its report is written; the work it did stays undone.
  } catch (...) {
    write_report(describe(std::current_exception()), where);
  }
}

void set_current_thread_name(std::string name) {
  // Linux keeps at most 15 bytes of a thread's name.
  const std::string os_name = name.substr(0, 15);
  // Linux refuses names longer than 15 bytes plus the terminator, which is why the name is
  // truncated. The full name is still kept for reports.
  pthread_setname_np(pthread_self(), os_name.c_str());
  thread_name = std::move(name);
}

std::string_view current_thread_name() {
  if (thread_name) return *thread_name;
  // On Linux, only the main thread's id equals the process id.
  return gettid() == getpid() ? "main" : "<unnamed>";
}

int exit_status_of(const std::function<void()>& body, std::source_location where) {
  try {
    body();
    return 0;
  } catch (const PanicUnwind&) {
    return 101;
  } catch (...) {
    write_report(describe(std::current_exception()), where);
    return 101;
  }
}

}  // namespace qmd::shell

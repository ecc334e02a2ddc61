// The process's ends: the start-up thread, the fatal-failure reports and their exit statuses.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>

#include "lib.hpp"
#include "shell/panic.hpp"

namespace {

// The tests start threads (GLib's among them) before some death tests fork.
const bool threadsafe_death_tests = [] {
  // Threadsafe death tests re-run the test binary for each death test instead of forking a process
  // that already has other threads. The flag is set during static initialisation, before any test
  // runs.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return true;
}();

using qmd::build_context_on_startup_thread;
using qmd::CONTEXT_THREAD_NAME;

// Holds what observing_builder recorded on the thread it ran on, kept at namespace scope so the
// test can read it after the build returns.
struct SeenOnStartupThread {
  long thread_id = 0;
  std::size_t stack_size = 0;
  std::string name;
};
SeenOnStartupThread seen;

qmd::app::AppContext observing_builder(qmd::shell::EmbeddedAssetTable table) {
  seen.thread_id = ::syscall(SYS_gettid);
  // pthread_getattr_np reports the running thread's actual stack size, and the attribute object
  // must be destroyed after use.
  pthread_attr_t attr;
  ::pthread_getattr_np(::pthread_self(), &attr);
  ::pthread_attr_getstacksize(&attr, &seen.stack_size);
  ::pthread_attr_destroy(&attr);
  seen.name = qmd::shell::current_thread_name();
  return qmd::app::build_app_context(std::move(table));
}

qmd::app::AppContext panicking_builder(qmd::shell::EmbeddedAssetTable) {
  qmd::shell::panic("the context could not be made");
}

// Runs body as the program's main does: a panic that unwinds out of it ends the process with 101.
template <class Body>
[[noreturn]] void as_program(Body body) {
  std::exit(qmd::shell::exit_status_of(body));
}

// The thread id must differ from the test thread's, and 8 MiB is 8388608 bytes. The name is
// compared in full: 32 characters, as in the death test's expected report.
TEST(StartupThread, BuildsTheContextOnANamedThreadWithAnEightMebibyteStack) {
  qmd::app::AppContext context = build_context_on_startup_thread(qmd::shell::EmbeddedAssetTable{}, observing_builder);
  EXPECT_NE(seen.thread_id, ::syscall(SYS_gettid));
  EXPECT_GE(seen.stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(seen.name, CONTEXT_THREAD_NAME);
  EXPECT_EQ(CONTEXT_THREAD_NAME.size(), 32u);
  EXPECT_EQ(context.settings.identifier, "app.quorvix.merchant");
  ASSERT_NE(context.assets, nullptr);
}

// The report on standard error is a blank line, then a header naming the start-up thread, its
// numeric id and the panic's source place, then the message, the note and the error line. The ^
// and $ make the pattern cover the whole output.
TEST(StartupThreadDeathTest, APanicWhileBuildingReportsTheThreadThenTheNoticeAndEndsWith101) {
  EXPECT_EXIT(build_context_on_startup_thread(qmd::shell::EmbeddedAssetTable{}, panicking_builder),
              testing::ExitedWithCode(101),
              "^\nthread 'quorvix-shell create app context' \\([0-9]+\\) panicked at "
              "tests/program/process_test\\.cpp:[0-9]+:[0-9]+:\nthe context could not be made\n"
              "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n"
              "error: the generated application context panicked while it was being created\n$");
}

TEST(StartupThreadDeathTest, AThreadThatCannotStartIsAPanicOfTheMainThreadAt101) {
  // A stack far beyond the address space: the system refuses the thread as it would refuse 8 MiB without memory.
  auto start_with_no_room = [] {
    // The third argument is the stack size: 2^46 bytes divided by 2^20 is the 67108864 MiB that
    // the expected report names, and the failure given is EAGAIN.
    build_context_on_startup_thread(qmd::shell::EmbeddedAssetTable{}, observing_builder, std::size_t{1} << 46);
  };
  EXPECT_EXIT(as_program(start_with_no_room), testing::ExitedWithCode(101),
              "^\nthread 'main' \\([0-9]+\\) panicked at src/lib\\.cpp:[0-9]+:[0-9]+:\n"
              "unable to create thread with 67108864MiB stack: Resource temporarily unavailable \\(11, EAGAIN\\)\n");
}

TEST(ProcessDeathTest, AnApplicationThatCannotBeBuiltIsAPanicAt101) {
  auto run_without_display = [] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // The variables are unset inside the death test's child process, so the environment of the
    // other tests is left as it was.
    qmd::run({});
  };
  EXPECT_EXIT(as_program(run_without_display), testing::ExitedWithCode(101),
              "^\nthread 'main' \\([0-9]+\\) panicked at src/lib\\.cpp:[0-9]+:[0-9]+:\n"
              "error while running Quorvix Merchant Desktop: Setup \\{ reason: \"GTK could not be initialised: no "
              "display could be opened\" \\}\n");
}

}  // namespace

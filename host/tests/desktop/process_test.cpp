// The process's ends: the start-up thread, the fatal-failure reports and their exit statuses.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "lib.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"

namespace {

// The tests start threads (GLib's among them) before some death tests fork.
const bool threadsafe_death_tests = [] {
  // Runs before any test, as a side effect of initialising this constant.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return true;
}();

using quorvix_merchant_desktop_lib::build_context_on_startup_thread;
using quorvix_merchant_desktop_lib::CONTEXT_THREAD_NAME;

// Filled by observing_builder on the start-up thread and read by the test after
// build_context_on_startup_thread returns.
struct SeenOnStartupThread {
  long thread_id = 0;
  std::size_t stack_size = 0;
  std::string name;
};
SeenOnStartupThread seen;

qmd::AppContext observing_builder(qmd::EmbeddedAssetTable table) {
  // gettid gives the kernel thread id, which the test compares with its own to show the builder
  // ran on another thread.
  seen.thread_id = ::syscall(SYS_gettid);
  // Reads the running thread's actual stack size from its attributes, which must be destroyed
  // after pthread_getattr_np fills them.
  pthread_attr_t attr;
  ::pthread_getattr_np(::pthread_self(), &attr);
  ::pthread_attr_getstacksize(&attr, &seen.stack_size);
  ::pthread_attr_destroy(&attr);
  seen.name = qmd::current_thread_name();
  return qmd::build_app_context(std::move(table));
}

// Panics instead of returning, so the death test sees the report of the named start-up thread
// followed by the start-up error.
qmd::AppContext panicking_builder(qmd::EmbeddedAssetTable) { qmd::panic("the context could not be made"); }

// Runs body as the program's main does: a panic that unwinds out of it ends the process with 101.
template <class Body>
[[noreturn]] void as_program(Body body) {
  std::exit(qmd::exit_status_of(body));
}

TEST(StartupThread, BuildsTheContextOnANamedThreadWithAnEightMebibyteStack) {
  qmd::AppContext context = build_context_on_startup_thread(qmd::EmbeddedAssetTable{}, observing_builder);
  EXPECT_NE(seen.thread_id, ::syscall(SYS_gettid));
  // GE rather than EQ, since the system may round the requested 8 MiB up.
  EXPECT_GE(seen.stack_size, 8u * 1024 * 1024);
  EXPECT_EQ(seen.name, CONTEXT_THREAD_NAME);
  EXPECT_EQ(CONTEXT_THREAD_NAME.size(), 32u);
  EXPECT_EQ(context.settings.identifier, "app.quorvix.merchant");
  ASSERT_NE(context.assets, nullptr);
}

TEST(StartupThreadDeathTest, APanicWhileBuildingReportsTheThreadThenTheNoticeAndEndsWith101) {
  EXPECT_EXIT(build_context_on_startup_thread(qmd::EmbeddedAssetTable{}, panicking_builder),
              testing::ExitedWithCode(101),
              "^\nthread 'quorvix-shell create app context' \\([0-9]+\\) panicked at "
              "tests/desktop/process_test\\.cpp:[0-9]+:[0-9]+:\nthe context could not be made\n"
              "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n"
              "error: the generated application context panicked while it was being created\n$");
}

TEST(StartupThreadDeathTest, AThreadThatCannotStartIsAPanicOfTheMainThreadAt101) {
  // A stack far beyond the address space: the system refuses the thread as it would refuse 8 MiB without memory.
  auto start_with_no_room = [] {
    // The third argument overrides the stack size. 1 << 46 bytes is 67108864 MiB, the figure the
    // expected report prints.
    build_context_on_startup_thread(qmd::EmbeddedAssetTable{}, observing_builder, std::size_t{1} << 46);
  };
  EXPECT_EXIT(as_program(start_with_no_room), testing::ExitedWithCode(101),
              "^\nthread 'main' \\([0-9]+\\) panicked at src/lib\\.cpp:[0-9]+:[0-9]+:\n"
              "unable to create thread with 67108864MiB stack: Os \\{ code: 11, kind: EAGAIN, message: \"Resource "
              "temporarily unavailable\" \\}\n");
}

TEST(ProcessDeathTest, AnApplicationThatCannotBeBuiltIsAPanicAt101) {
  auto run_without_display = [] {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    quorvix_merchant_desktop_lib::run();
  };
  EXPECT_EXIT(as_program(run_without_display), testing::ExitedWithCode(101),
              "^\nthread 'main' \\([0-9]+\\) panicked at src/lib\\.cpp:[0-9]+:[0-9]+:\n"
              "error while running Quorvix Merchant Desktop: Setup \\{ reason: \"GTK could not be initialised: no "
              "display could be opened\" \\}\n");
}

TEST(ProcessGuardsDeathTest, AnAllocationFailureReportsItsSizeAndAborts) {
  auto allocate_too_much = [] {
    qmd::install_process_guards();
    // volatile stops the compiler from folding or dropping the request. 1 << 60 is
    // 1152921504606846976, the size the report must print.
    volatile std::size_t huge = std::size_t{1} << 60;
    void* block = ::operator new(huge);
    // The empty asm uses block, so the allocation is not removed as unused.
    asm volatile("" : : "r"(block));
  };
  EXPECT_EXIT(allocate_too_much(), testing::KilledBySignal(SIGABRT),
              "^memory allocation of 1152921504606846976 bytes failed\n"
              "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n$");
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
// Each frame holds 1 KiB, and the result uses it after the call returns. The recursion therefore
// cannot become a loop and keeps growing the stack until it overflows.
int recurse(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

TEST(ProcessGuardsDeathTest, AStackOverflowNamesTheThreadBeforeTheProcessEnds) {
  auto overflow_on_a_thread = [] {
    qmd::install_process_guards();
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ::pthread_create(&thread, &attr, [](void*) -> void* {
      // The new thread registers its own stack with the guards and takes a name, which the
      // overflow report must print.
      qmd::guard_current_thread_stack();
      qmd::set_current_thread_name("deep-thread");
      recurse(0);
      return nullptr;
    }, nullptr);
    ::pthread_join(thread, nullptr);
  };
  EXPECT_EXIT(overflow_on_a_thread(), testing::KilledBySignal(SIGSEGV),
              "^\nthread 'deep-thread' \\([0-9]+\\) has overflowed its stack\n$");
  auto overflow_on_main = [] {
    qmd::install_process_guards();
    recurse(0);
  };
  EXPECT_EXIT(overflow_on_main(), testing::KilledBySignal(SIGSEGV),
              "^\nthread 'main' \\([0-9]+\\) has overflowed its stack\n$");
}

TEST(ProcessGuardsDeathTest, AnyOtherInvalidAccessIsNoStackOverflow) {
  auto bad_access = [] {
    qmd::install_process_guards();
    // Address 16 lies in no stack, so the guard must not call the fault an overflow: the process
    // dies of SIGSEGV with nothing on stderr.
    volatile std::uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  };
  EXPECT_EXIT(bad_access(), testing::KilledBySignal(SIGSEGV), "^$");
}

}  // namespace

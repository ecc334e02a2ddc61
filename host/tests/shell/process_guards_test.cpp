// The process guards: what running out of memory or stack reports before the process ends.

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "shell/panic.hpp"
#include "shell/process_guards.hpp"

namespace qmd::shell {
namespace {

// The tests start threads before the death tests fork.
const bool threadsafe_death_tests = [] {
  // The threadsafe style re-runs the test binary for each death test instead of forking the
  // current process, so threads started earlier cannot leave locks held in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return true;
}();

// The empty asm statement takes the block as an input, so the allocation counts as used and cannot
// be removed.
TEST(ProcessGuardsDeathTest, AnAllocationFailureReportsItsSizeAndAborts) {
  auto allocate_too_much = [] {
    install_process_guards();
    // volatile hides the size from the compiler; 1 << 60 is 1152921504606846976, the number the
    // expected message quotes.
    volatile std::size_t huge = std::size_t{1} << 60;
    void* block = ::operator new(huge);
    asm volatile("" : : "r"(block));
  };
  EXPECT_EXIT(allocate_too_much(), testing::KilledBySignal(SIGABRT),
              "^memory allocation of 1152921504606846976 bytes failed\n"
              "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n$");
}

#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(int depth) {
  // Each call keeps a 1 KiB volatile frame and reads it after the recursive call returns, so the
  // recursion is not turned into a loop and keeps growing the stack until it overflows.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

TEST(ProcessGuardsDeathTest, AStackOverflowNamesTheThreadBeforeTheProcessEnds) {
  auto overflow_on_a_thread = [] {
    install_process_guards();
    pthread_attr_t attr;
    ::pthread_attr_init(&attr);
    ::pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ::pthread_create(
        &thread, &attr,
        [](void*) -> void* {
          // The new thread calls this itself before it recurses; the main-thread case below calls
          // only install_process_guards.
          guard_current_thread_stack();
          set_current_thread_name("deep-thread");
          recurse(0);
          return nullptr;
        },
        nullptr);
    ::pthread_join(thread, nullptr);
  };
  // The expected report starts with a blank line and names the thread with a numeric id in
  // parentheses.
  EXPECT_EXIT(overflow_on_a_thread(), testing::KilledBySignal(SIGSEGV),
              "^\nthread 'deep-thread' \\([0-9]+\\) has overflowed its stack\n$");
  auto overflow_on_main = [] {
    install_process_guards();
    recurse(0);
  };
  EXPECT_EXIT(overflow_on_main(), testing::KilledBySignal(SIGSEGV),
              "^\nthread 'main' \\([0-9]+\\) has overflowed its stack\n$");
}

TEST(ProcessGuardsDeathTest, AnyOtherInvalidAccessIsNoStackOverflow) {
  auto bad_access = [] {
    install_process_guards();
    // Address 16 is near null and not near any stack, so the expected report is empty.
    volatile std::uintptr_t nowhere = 16;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
  };
  EXPECT_EXIT(bad_access(), testing::KilledBySignal(SIGSEGV), "^$");
}

}  // namespace
}  // namespace qmd::shell

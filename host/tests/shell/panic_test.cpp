/*
 * Tests panic reporting: panic, and any exception leaving a body run by exit_status_of, is written
 * to standard error with the thread's name and the source place, and gives status 101.
 * run_reporting_failures reports such failures once and lets nothing escape, while fatal_exit ends
 * the process without unwinding. Within one process only the first report adds the QMD_BACKTRACE
 * hint, and setting that variable replaces the hint with a backtrace. Thread names come from
 * set_current_thread_name, with main and <unnamed> as defaults.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

#include "shell/panic.hpp"

namespace qmd::shell {
namespace {

// Each death test runs in a fresh process, so "the first report of the process" is the first one here.
class PanicDeathTest : public ::testing::Test {
 protected:
  // The threadsafe style runs each death test in a freshly started copy of the test binary rather
  // than a bare fork, so the worker thread below starts in a clean process.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(PanicDeathTest, ReportsNameThreadAndPlaceAndOnlyTheFirstCarriesTheHint) {
  EXPECT_EXIT(
      {
        int thread_status = -1;
        std::thread worker([&] {
          set_current_thread_name("quorvix context builder thread");
          // exit_status_of returns the body's status without ending the process, so the panic on
          // the main thread after join is this process's second report and lacks the hint.
          thread_status = exit_status_of([] { panic("first failure"); });
        });
        worker.join();
        const int main_status =
            exit_status_of([] { panic("second failure: Resource temporarily unavailable (11, EAGAIN)"); });
        std::exit(thread_status == 101 && main_status == 101 ? 7 : 1);
      },
      ::testing::ExitedWithCode(7),
      "^\nthread 'quorvix context builder thread' \\([0-9]+\\) panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\n"
      "first failure\n"
      "note: run with `QMD_BACKTRACE=1` environment variable to display a backtrace\n"
      "\nthread 'main' \\([0-9]+\\) panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\n"
      "second failure: Resource temporarily unavailable \\(11, EAGAIN\\)\n$");
}

// With QMD_BACKTRACE=1 set before the first panic, its report goes on to stack frames in place of
// the hint; the pattern only has to occur in the output.
TEST_F(PanicDeathTest, ABacktraceReplacesTheHintWhenAskedFor) {
  EXPECT_EXIT(
      {
        setenv("QMD_BACKTRACE", "1", 1);
        std::exit(exit_status_of([] { panic("with frames"); }));
      },
      ::testing::ExitedWithCode(101), "with frames\nstack backtrace:\n");
}

TEST(Panic, UnwindsPastStandardExceptionHandlers) {
  bool swallowed = false;
  const int status = exit_status_of([&] {
    try {
      // The panic is not a std::exception, so the handler below never runs, and exit_status_of
      // still sees 101; an empty body gives 0.
      panic("not an exception");
    } catch (const std::exception&) {
      swallowed = true;
    }
  });
  EXPECT_EQ(status, 101);
  EXPECT_FALSE(swallowed);
  EXPECT_EQ(exit_status_of([] {}), 0);
}

TEST(Panic, AnyOtherExceptionThatEndsTheBodyIsReportedAndEndsWith101) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(exit_status_of([] { throw std::runtime_error("other"); }), 101);
  EXPECT_TRUE(std::regex_search(testing::internal::GetCapturedStderr(),
                                std::regex("panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\nuncaught "
                                           "exception: other\n")));
}

// Each case runs its work under run_reporting_failures, checks that nothing escapes, and matches
// standard error against the case's pattern.
TEST(RunReportingFailures, EveryFailureOfTheWorkIsReportedOnceAndNothingEscapes) {
  struct Case {
    const char* what;
    std::function<void()> work;
    const char* report;  // a regular expression for what standard error holds; empty: nothing
  };
  const Case cases[] = {
      {"ends normally", [] {}, ""},
      {"panics", [] { panic("the work failed"); },
       "^\nthread '[^']+' \\([0-9]+\\) panicked at tests/shell/panic_test.cpp:"
       "[0-9]+:[0-9]+:\nthe work failed\n"},
      {"throws a standard exception", [] { throw std::runtime_error("no room left"); },
       "^\nthread '[^']+' \\([0-9]+\\) panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\n"
       "uncaught exception: no room left\n"},
      {"throws something else", [] { throw 42; },
       "panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\n"
       "uncaught exception of a type that is not a std::exception\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(run_reporting_failures(c.work)) << c.what;
    const std::string written = testing::internal::GetCapturedStderr();
    // An empty pattern means the work must write nothing at all.
    if (std::string(c.report).empty()) {
      EXPECT_EQ(written, "") << c.what;
    } else {
      EXPECT_TRUE(std::regex_search(written, std::regex(c.report))) << c.what << ": " << written;
      // The second search starts one past the first "panicked", so npos means the report appears
      // exactly once.
      EXPECT_EQ(written.find("panicked", written.find("panicked") + 1), std::string::npos) << "one report";
    }
  }
}

TEST_F(PanicDeathTest, AFatalExitReportsAndEndsWith101WithoutUnwinding) {
  EXPECT_EXIT(
      {
        try {
          // fatal_exit does not throw, so the catch never runs; the process ending with 101 rather
          // than 1 shows fatal_exit ended it itself.
          fatal_exit("the display went away");
        } catch (...) {
          std::exit(1);
        }
      },
      ::testing::ExitedWithCode(101),
      "^\nthread 'main' \\([0-9]+\\) panicked at tests/shell/panic_test.cpp:[0-9]+:[0-9]+:\n"
      "the display went away\n");
}

TEST(ThreadNames, MainUnnamedAndTruncatedForTheSystem) {
  EXPECT_EQ(current_thread_name(), "main");
  std::string unnamed, named;
  // The buffer is larger than the system's limit, so any cut seen in it is the system's.
  char os_name[32] = {};
  std::thread([&] {
    unnamed = current_thread_name();
    set_current_thread_name("quorvix context builder thread");
    named = current_thread_name();
    pthread_getname_np(pthread_self(), os_name, sizeof os_name);
  }).join();
  EXPECT_EQ(unnamed, "<unnamed>");
  EXPECT_EQ(named, "quorvix context builder thread");
  // The system keeps 15 characters plus the terminator, while current_thread_name keeps the full
  // text set.
  EXPECT_STREQ(os_name, "quorvix context");
}

}  // namespace
}  // namespace qmd::shell

// The main loop's work for the main thread: a panic in it never crosses GLib's C frames.

#include <gtest/gtest.h>

#include <exception>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/panic.hpp"

namespace {

TEST(MainLoop, APanicInWorkForTheMainThreadIsHeldAndNoWorkRunsAfterIt) {
  bool later_ran = false;
  // Both jobs are queued before the loop runs, so the test shows that the panic in the first keeps
  // the second from running.
  qmd::gtk::run_on_main_thread([] { qmd::shell::panic("the answer could not be given"); });
  qmd::gtk::run_on_main_thread([&] { later_ran = true; });
  testing::internal::CaptureStderr();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_NE(testing::internal::GetCapturedStderr().find("the answer could not be given"), std::string::npos);
  EXPECT_FALSE(later_ran) << "the loop stops at the first panic";

  // take_held_panic hands back the caught PanicUnwind, whose message rethrowing recovers. Taking
  // it also frees the loop to run later work.
  std::exception_ptr held = qmd::gtk::take_held_panic();
  ASSERT_TRUE(held);
  try {
    std::rethrow_exception(held);
  } catch (const qmd::shell::PanicUnwind& unwind) {
    EXPECT_EQ(unwind.message, "the answer could not be given");
  }
  qmd::gtk::run_on_main_thread([&] { later_ran = true; });
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(later_ran) << "once taken, the panic no longer holds the loop";
}

}  // namespace

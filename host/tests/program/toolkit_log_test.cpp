// The toolkit's log records once the backend is made: quiet, but for a fatal one, which is a fatal failure.

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>

#include "app/shell_setup.hpp"
#include "shell/gtk/backend.hpp"

namespace {

struct FatalRecord {
  std::function<void()> log;
  std::string text;  // as the report gives it, a pattern
};

TEST(ToolkitLogDeathTest, WarningsStayQuietAndAFatalRecordEndsWith101WithItsText) {
  const FatalRecord records[] = {
      {[] { g_log("WebKit", G_LOG_LEVEL_ERROR, "readPIDFromPeer: Unexpected short read from PID socket (%d)", 7); },
       "WebKit: readPIDFromPeer: Unexpected short read from PID socket \\(7\\)"},
      {[] {
         g_log_structured_standard(nullptr, G_LOG_LEVEL_ERROR, __FILE__, G_STRINGIFY(__LINE__), G_STRFUNC,
                                   "the toolkit cannot go on");
       },
       "the toolkit cannot go on"},
  };
  for (const FatalRecord& record : records) {
    auto log_where_no_display_opens = [&record] {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      // The backend cannot start, but its log writer is in place by then.
      if (qmd::gtk::make_backend(qmd::app::program_identity(), {})) ::_exit(1);
      g_warning("a warning of the toolkit");
      g_critical("a critical warning of the toolkit");
      record.log();
    };
    EXPECT_EXIT(log_where_no_display_opens(), testing::ExitedWithCode(101),
                "^\nthread 'main' \\([0-9]+\\) panicked at src/shell/gtk/gtk_backend\\.cpp:[0-9]+:[0-9]+:\n" +
                    record.text + "\n")
        << record.text;
  }
}

}  // namespace

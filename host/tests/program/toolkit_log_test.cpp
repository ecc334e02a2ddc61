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
  GLogLevelFlags made_fatal;  // the levels made fatal for every domain, as G_DEBUG makes them
  std::function<void()> log;
  std::string text;  // as the report gives it, a pattern
};

TEST(ToolkitLogDeathTest, WarningsStayQuietAndAFatalRecordEndsWith101WithItsText) {
  constexpr auto none = static_cast<GLogLevelFlags>(0);
  constexpr auto criticals = G_LOG_LEVEL_CRITICAL;                                                    // fatal-criticals
  constexpr auto warnings = static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL);  // fatal-warnings
  const FatalRecord records[] = {
      {none,
       [] { g_log("WebKit", G_LOG_LEVEL_ERROR, "readPIDFromPeer: Unexpected short read from PID socket (%d)", 7); },
       "WebKit: readPIDFromPeer: Unexpected short read from PID socket \\(7\\)"},
      {none,
       [] {
         g_log_structured_standard(nullptr, G_LOG_LEVEL_ERROR, __FILE__, G_STRINGIFY(__LINE__), G_STRFUNC,
                                   "the toolkit cannot go on");
       },
       "the toolkit cannot go on"},
      // Made fatal: through g_log(), whose records reach the writer without their fatal flag, and the structured way.
      {criticals, [] { g_log("Gtk", G_LOG_LEVEL_CRITICAL, "gtk_widget_show: assertion 'widget' failed"); },
       "Gtk: gtk_widget_show: assertion 'widget' failed"},
      {criticals,
       [] {
         g_log_structured_standard("WebKit", G_LOG_LEVEL_CRITICAL, __FILE__, G_STRINGIFY(__LINE__), G_STRFUNC,
                                   "a critical made fatal");
       },
       "WebKit: a critical made fatal"},
      {warnings, [] { g_log("Gtk", G_LOG_LEVEL_WARNING, "Locale not supported by C library."); },
       "Gtk: Locale not supported by C library\\."},
  };
  for (const FatalRecord& record : records) {
    auto log_where_no_display_opens = [&record] {
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      g_log_set_always_fatal(record.made_fatal);
      // The backend cannot start, but its log writer is in place by then.
      if (qmd::gtk::make_backend(qmd::app::program_identity(), {})) ::_exit(1);
      g_message("a message of the toolkit");
      if ((record.made_fatal & G_LOG_LEVEL_WARNING) == 0) g_warning("a warning of the toolkit");
      if ((record.made_fatal & G_LOG_LEVEL_CRITICAL) == 0) g_critical("a critical warning of the toolkit");
      record.log();
    };
    EXPECT_EXIT(log_where_no_display_opens(), testing::ExitedWithCode(101),
                "^\nthread 'main' \\([0-9]+\\) panicked at src/shell/gtk/gtk_backend\\.cpp:[0-9]+:[0-9]+:\n" +
                    record.text + "\n")
        << record.text;
  }
}

}  // namespace

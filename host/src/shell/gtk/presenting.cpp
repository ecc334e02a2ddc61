// The windows brought to the front when the program is started again on the same data folder, as the desktop's
// start-up notification has it: the later start's id goes to the window, which ends that start's notification and
// takes the start's time as the moment of the user's action.

#include <gdk/gdkx.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/gtk/gtk_backend.hpp"

namespace qmd::gtk {
namespace {

// GDK takes the id out of the environment when it opens the display (so that child processes do not inherit it),
// so it is read before anything can have opened one.
const std::string STARTUP_ID = [] {
  const char* id = std::getenv("DESKTOP_STARTUP_ID");
  return id != nullptr ? std::string(id) : std::string();
}();

// The time of the user's action that made the start: the launch time that the id carries ("…_TIME<n>"), or else
// now by the X server's clock, since a start without one was made just now. Focus given with an older time is
// refused when another window took it since.
guint32 start_time(GtkWidget* window, const std::string& startup_id) {
  if (auto at = startup_id.rfind("_TIME"); at != std::string::npos) {
    const char* digits = startup_id.data() + at + 5;
    guint32 time = 0;
    auto [end, failure] = std::from_chars(digits, startup_id.data() + startup_id.size(), time);
    if (failure == std::errc() && end == startup_id.data() + startup_id.size() && time != 0) return time;
  }
  GdkWindow* shown = gtk_widget_get_window(window);
  if (shown != nullptr && GDK_IS_X11_WINDOW(shown)) return gdk_x11_get_server_time(shown);
  return GDK_CURRENT_TIME;
}

}  // namespace

std::string GtkBackend::startup_id() const { return STARTUP_ID; }

void GtkBackend::present_windows(std::string startup_id, std::function<void()> done) {
  run_on_main_thread([this, startup_id = std::move(startup_id), done = std::move(done)] {
    for (const auto& state : views_) {
      if (state->window == nullptr) continue;
      const guint32 time = start_time(state->window, startup_id);
      if (!startup_id.empty()) gtk_window_set_startup_id(GTK_WINDOW(state->window), startup_id.c_str());
      gtk_window_present_with_time(GTK_WINDOW(state->window), time);
    }
    done();
  });
}

}  // namespace qmd::gtk

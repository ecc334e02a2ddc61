// The display's end. GDK's own handler for a lost X connection writes only a log line, which nothing shows here, and
// ends the process with status 1; the program's end is the fatal report and 101 instead.

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/panic.hpp"

namespace qmd::gtk {
namespace {

// Xlib calls this once the connection is gone and ends the process if it returns: it must not return, and must not
// unwind through Xlib.
int on_connection_lost(Display* display) {
  const char* name = DisplayString(display);
  shell::fatal_exit(std::string("the connection to the display ") + (name != nullptr ? name : "") + " was lost");
}

}  // namespace

void watch_display() {
  if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(on_connection_lost);
}

}  // namespace qmd::gtk

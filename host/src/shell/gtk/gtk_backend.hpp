#pragma once

// The backend's parts, one file each: the backend, its main loop and its display (gtk_backend.cpp, main_loop.cpp,
// display_watch.cpp), how the view paints and the GL it finds (painting.cpp, gl_probe.cpp), the window and its view
// (window.cpp), the page's scheme (scheme.cpp), the bridge's messages (message_bridge.cpp), the windows brought to the
// front for a later start (presenting.cpp), the watch on the web view's network process (network_watch.cpp), the
// desktop's default handler for addresses (default_handler.cpp), and WebKitWebDriver's automation, in the build made
// for tests only (automation.cpp; no_automation.cpp in the product).
// Every GTK and WebKit call happens on the main thread; workers only compute answers, which come back through the
// main loop.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glib/handle.hpp"
#include "shell/descriptor.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/painting.hpp"
#include "shell/window_shell.hpp"

namespace qmd::gtk {

using glib::GBytesHandle;
using glib::GHandle;
using glib::GMemoryHandle;
using glib::GObjectHandle;

// What the call-backs of one web view reach; kept by the backend for the life of the process.
struct ViewState {
  shell::WebViewSetup setup;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;                                              // null once it is gone
  std::optional<std::chrono::steady_clock::time_point> reloaded_after_end;  // when the page was last loaded again
};

// A folder as WebKit is told of it: the text of its path, and the descriptor that this text goes through, if any
// (see gtk_backend.cpp).
struct WebKitFolder {
  std::string path;
  std::shared_ptr<const shell::Descriptor> held;
};

class GtkBackend final : public shell::WindowBackend {
 public:
  GtkBackend(const shell::ProgramIdentity& identity, const std::vector<std::string>& arguments,
             PaintingChoice painting);

  bool runtime_installed() const override;
  void show_missing_runtime_dialog() override;
  std::filesystem::path user_data_root() const override;
  std::filesystem::path user_runtime_root() const override;
  std::expected<void, shell::Error> data_folder_writable(const std::filesystem::path& dir) const override;
  std::expected<void, shell::Error> create_window(const shell::WindowSetup& window, shell::WebViewSetup view) override;
  void spawn(std::function<void()> work) override;
  std::string startup_id() const override;
  void present_windows(std::string startup_id, std::function<void()> done) override;
  int run(std::function<void()> on_ready) override;

 private:
  // Web views of one data folder share one context.
  std::expected<WebKitWebContext*, shell::Error> context_for(ViewState& state);
  static void on_window_destroyed(GtkWidget*, gpointer data);

  std::unique_ptr<Automation> automation_;  // only when a driver started the test build
  PaintingChoice painting_;                 // asked when the first view is made, so that its probe runs meanwhile
  std::function<void()> on_ready_;
  int open_windows_ = 0;
  struct Context {
    WebKitFolder folder;
    GObjectHandle<WebKitWebContext> context;
  };
  std::map<std::filesystem::path, Context> contexts_;
  std::vector<std::unique_ptr<ViewState>> views_;
};

// A modal error dialog with markup text; blocks until the user closes it.
void show_error_dialog(GtkWindow* parent, const char* markup);

// The window with its web view (state.view) over content, not yet shown and with nothing loaded; the view's
// behaviour (keys, navigation, an ended page, file drops) and its painting are set up with it.
GtkWidget* make_window(ViewState& state, const shell::WindowSetup& window, WebKitWebContext* context,
                       WebKitUserContentManager* content, bool automated, Painting painting);

// Tells the page of state.view each time the web view's network process has ended, so that it stores its data
// again (the setup's storage_restarted_event on its document).
void watch_network_process(ViewState& state);

// Serves the page's scheme on context from the view's asset answerer.
void serve_scheme(WebKitWebContext* context, ViewState& state);

// The content manager of a view: the bridge's script in its world, and its message handler, which hands messages to
// the view's on_message. An Error when the handler cannot be registered.
std::expected<GObjectHandle<WebKitUserContentManager>, shell::Error> bridge_content(ViewState& state);

// The main loop's one held panic (main thread only). A panic must not cross GTK's C frames: every call-back runs its
// body through guarded(), and the first panic is held; it stops the loop, no further call-back body runs, and
// GtkBackend::run rethrows it on the main thread.
void hold_panic(std::exception_ptr panic);
bool panic_held();
std::exception_ptr take_held_panic();

template <class Body>
void guarded(Body&& body) {
  if (panic_held()) return;
  try {
    body();
  } catch (...) {
    hold_panic(std::current_exception());
  }
}

// Runs work on the main loop, guarded.
void run_on_main_thread(std::function<void()> work);
// Runs work on GLib's worker threads; a failure that escapes it is reported (the work stays undone).
void run_on_worker(std::function<void()> work);

// Ends the program with the fatal report when the connection to its display is lost (the X server ended, for one),
// instead of GDK's silent status 1.
void watch_display();

// A handle to a WebKit object, handed to other threads: its reference is given back on the main thread only.
template <class Handle>
std::shared_ptr<const Handle> share_with_workers(Handle handle) {
  return std::shared_ptr<const Handle>(new Handle(std::move(handle)), [](const Handle* held) {
    run_on_main_thread([last = std::shared_ptr<const Handle>(held)] {});
  });
}

}  // namespace qmd::gtk

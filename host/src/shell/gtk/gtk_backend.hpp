#pragma once

// The backend's parts, one file each: the backend and its main loop (gtk_backend.cpp, main_loop.cpp), the window and
// its view (window.cpp), the page's scheme (scheme.cpp), the bridge's messages (message_bridge.cpp), and
// WebKitWebDriver's automation, in the build made for tests only (automation.cpp; no_automation.cpp in the product).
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
#include <vector>

#include "shell/gtk/glib_handle.hpp"
#include "shell/gtk/test_hooks.hpp"
#include "shell/window_shell.hpp"

namespace qmd::gtk {

class GtkBackend;

// What the call-backs of one web view reach; kept by the backend for the life of the process.
struct ViewHooks {
  GtkBackend* backend = nullptr;
  shell::WebViewSetup setup;
  WebKitWebView* view = nullptr;
  std::optional<std::chrono::steady_clock::time_point> reloaded_after_end;  // when the page was last loaded again
};

class GtkBackend final : public shell::WindowBackend {
 public:
  explicit GtkBackend(const shell::ProgramIdentity& identity);

  bool runtime_installed() const override;
  void show_missing_runtime_dialog() override;
  std::filesystem::path user_data_root() const override;
  std::expected<void, shell::Error> data_folder_writable(const std::filesystem::path& dir) const override;
  std::expected<void, shell::Error> create_window(const shell::WindowSetup& window, shell::WebViewSetup view) override;
  void spawn(std::function<void()> work) override;
  int run(std::function<void()> on_ready) override;

  // Runs a call-back's body. A panic must not cross GTK's C frames: it stops the loop, no further call-back runs,
  // and run() rethrows it on the main thread.
  template <class Body>
  void guarded(Body&& body) {
    if (held_panic_) return;
    try {
      body();
    } catch (...) {
      held_panic_ = std::current_exception();
      gtk_main_quit();
    }
  }

 private:
  // Web views of one data folder share one context.
  WebKitWebContext* context_for(ViewHooks& hooks);
  static void on_window_destroyed(GtkWidget*, gpointer data);

  std::unique_ptr<Automation> automation_;  // only when a driver started the test build
  std::function<void()> on_ready_;
  std::exception_ptr held_panic_;
  int open_windows_ = 0;
  std::map<std::filesystem::path, GObjectHandle<WebKitWebContext>> contexts_;
  std::vector<std::unique_ptr<ViewHooks>> hooks_;
};

// A modal error dialog with markup text; blocks until the user closes it.
void show_error_dialog(GtkWindow* parent, const char* markup);

// The window with its web view (hooks.view) over content, not yet shown and with nothing loaded; the view's
// behaviour (keys, navigation, an ended page, file drops) is set up with it.
GtkWidget* make_window(ViewHooks& hooks, const shell::WindowSetup& window, WebKitWebContext* context,
                       WebKitUserContentManager* content, bool automated);

// Tells the page of hooks.view each time the web view's network process has ended, so that it stores its data again
// (the event quorvix:storage-restarted on its document).
void watch_network_process(ViewHooks& hooks);

// Serves the page's scheme on context from the hooks' asset answerer.
void serve_scheme(WebKitWebContext* context, ViewHooks& hooks);

// The content manager of a view: the bridge's script in its world, and its message handler, which hands messages to
// the hooks' on_message. An Error when the handler cannot be registered.
std::expected<GObjectHandle<WebKitUserContentManager>, shell::Error> bridge_content(ViewHooks& hooks);

// Runs work on the main loop.
void run_on_main_thread(std::function<void()> work);
// Runs work on GLib's worker threads.
void run_on_worker(std::function<void()> work);

// A WebKit object handed to other threads: referenced and released only on the main thread.
template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
std::shared_ptr<T> share_with_workers(T* object) {
  return std::shared_ptr<T>(Ref(object), [](T* held) { run_on_main_thread([held] { Unref(held); }); });
}

}  // namespace qmd::gtk

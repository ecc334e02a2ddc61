// The window shell's backend on GTK 3 and WebKitGTK 4.1. Every GTK and WebKit call happens on the main thread;
// workers only compute answers, which come back through the main loop.

#include <fcntl.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/identity.hpp"
#include "shell/assets_finish.hpp"
#include "shell/panic.hpp"
#include "shell/window_shell.hpp"

namespace qmd {
namespace {

// Where the web view's helper processes live, fixed when this machine's WebKitGTK was installed.
std::filesystem::path webkit_helper_dir() {
#ifdef QMD_TEST_BUILD
  // Test builds only: lets the missing-runtime path be exercised on a machine that has the runtime.
  if (const char* dir = std::getenv("QMD_TEST_WEBKIT_HELPER_DIR")) return dir;
#endif
  return QMD_WEBKIT_HELPER_DIR;
}

bool automation_requested() {
#ifdef QMD_TEST_BUILD
  // Test builds only: WebKitWebDriver starts the program with this argument and drives its window.
  for (const std::string& argument : process_arguments())
    if (argument == "--automation") return true;
#endif
  return false;
}

constexpr const char* MISSING_RUNTIME_TEXT =
    "Could not find the WebKitGTK runtime.\n\n"
    "Make sure it is installed (on Debian: apt install libwebkit2gtk-4.1-0) or download it from "
    "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
    "You may have it installed in another location, but it is not available where this program looks for it.\n";

constexpr const char* PAGE_FAILED_TEXT =
    "The page of this window stopped working again right after it was started again, so the program has to close.\n\n"
    "The products saved in the local library are kept; edits that were not saved are lost.";

// A page that ends again this soon after it was loaded again is taken for one that cannot run at all.
constexpr std::chrono::seconds RELOAD_GRACE{10};

const char* termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "it crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "it exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "it was ended on request";
  }
  return "for a reason the web view does not name";
}

// Whether uri lies on origin ("scheme://host", without a trailing "/"); "quorvix://localhost.example/" does not.
bool on_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

void show_error_dialog(GtkWindow* parent, const char* markup) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

// The folders of its data folder that the web view writes while the page runs: the page's local storage.
constexpr const char* WEB_VIEW_DATA_FOLDERS[] = {"localstorage"};

// The system's text for code, and the place it is about.
std::string system_fault(int code, const std::filesystem::path& place) {
  return std::string(std::strerror(code)) + ": " + place.string();
}

// Creates and removes a file of its own in folder; the system's text when that cannot be done.
std::optional<std::string> write_fault(const std::filesystem::path& folder) {
  std::filesystem::path probe = folder / (".qmd-write-check-" + std::to_string(::getpid()));
  int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return system_fault(errno, folder);
  ::close(file);
  if (::unlink(probe.c_str()) != 0) return system_fault(errno, probe);
  return std::nullopt;
}

// The files already in folder must open for writing too (one the user cannot write, or an immutable one, would not).
std::optional<std::string> file_write_fault(const std::filesystem::path& folder) {
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (!entry.is_regular_file(failure)) continue;
    int file = ::open(entry.path().c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return system_fault(errno, entry.path());
    ::close(file);
  }
  return std::nullopt;
}

bool is_zoom_key(guint key) {
  switch (key) {
    case GDK_KEY_plus: case GDK_KEY_equal: case GDK_KEY_KP_Add:
    case GDK_KEY_minus: case GDK_KEY_underscore: case GDK_KEY_KP_Subtract:
    case GDK_KEY_0: case GDK_KEY_KP_0:
      return true;
    default:
      return false;
  }
}

void run_on_main_thread(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, [](gpointer data) -> gboolean {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
  }, new std::function<void()>(std::move(work)), [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs work on GLib's worker threads.
void run_on_worker(std::function<void()> work) {
  GTask* task = g_task_new(nullptr, nullptr, nullptr, nullptr);
  g_task_set_task_data(task, new std::function<void()>(std::move(work)),
                       [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_task_run_in_thread(task, [](GTask*, gpointer, gpointer data, GCancellable*) {
    try {
      (*static_cast<std::function<void()>*>(data))();
    } catch (...) {
      // A panic on a worker has written its report; the work it did stays undone.
    }
  });
  g_object_unref(task);
}

// A WebKit object handed to other threads: referenced and released only on the main thread.
template <class T, T* (*Ref)(T*), void (*Unref)(T*)>
std::shared_ptr<T> share_with_workers(T* object) {
  return std::shared_ptr<T>(Ref(object), [](T* held) { run_on_main_thread([held] { Unref(held); }); });
}

WebKitURISchemeRequest* ref_request(WebKitURISchemeRequest* request) {
  return static_cast<WebKitURISchemeRequest*>(g_object_ref(request));
}
void unref_request(WebKitURISchemeRequest* request) { g_object_unref(request); }

std::vector<std::uint8_t> read_all(GInputStream* stream) {
  std::vector<std::uint8_t> bytes;
  while (GBytes* chunk = g_input_stream_read_bytes(stream, 64 * 1024, nullptr, nullptr)) {
    gsize size = 0;
    auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    bytes.insert(bytes.end(), data, data + size);
    g_bytes_unref(chunk);
    if (size == 0) break;
  }
  return bytes;
}

void finish_scheme_request(WebKitURISchemeRequest* request, AssetResponse answer) {
  // The decoded body goes to the web view as it is: the bytes object owns the buffer and frees it when done.
  auto body = std::make_unique<std::vector<std::uint8_t>>(std::move(answer.body));
  const auto size = static_cast<gint64>(body->size());
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(), [](gpointer held) {
    delete static_cast<std::vector<std::uint8_t>*>(held);
  }, body.get());
  body.release();  // now the bytes object's
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

class GtkBackend;

// What the call-backs of one web view reach; kept by the backend for the life of the process.
struct ViewHooks {
  GtkBackend* backend = nullptr;
  WebViewSetup setup;
  WebKitWebView* view = nullptr;
  std::optional<std::chrono::steady_clock::time_point> reloaded_after_end;  // when the page was last loaded again
};

class GtkBackend final : public WindowBackend {
 public:
  GtkBackend() : automation_(automation_requested()) {}

  bool runtime_installed() const override {
    std::filesystem::path dir = webkit_helper_dir();
    for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"})
      if (::access((dir / helper).c_str(), X_OK) != 0) return false;
    return true;
  }

  void show_missing_runtime_dialog() override { show_error_dialog(nullptr, MISSING_RUNTIME_TEXT); }

  std::filesystem::path user_data_root() const override { return g_get_user_data_dir(); }

  // The web view drops writes it cannot make without a word to the page, so they are tried here, before it starts.
  std::optional<std::string> data_folder_fault(const std::filesystem::path& dir) const override {
    if (auto fault = write_fault(dir)) return fault;
    for (const char* name : WEB_VIEW_DATA_FOLDERS) {
      std::filesystem::path folder = dir / name;
      std::error_code failure;
      if (!std::filesystem::exists(std::filesystem::symlink_status(folder, failure))) continue;  // made when needed
      if (auto fault = write_fault(folder)) return fault;
      if (auto fault = file_write_fault(folder)) return fault;
    }
    return std::nullopt;
  }

  void create_window(const WindowSetup& window, WebViewSetup view) override;

  void spawn(std::function<void()> work) override { run_on_worker(std::move(work)); }

  int run(std::function<void()> on_ready) override {
    on_ready_ = std::move(on_ready);
    g_idle_add_full(G_PRIORITY_HIGH, [](gpointer data) -> gboolean {
      auto* self = static_cast<GtkBackend*>(data);
      self->guarded([self] { self->on_ready_(); });
      return G_SOURCE_REMOVE;
    }, this, nullptr);
    gtk_main();
    if (held_panic_) std::rethrow_exception(std::exchange(held_panic_, nullptr));
    return 0;
  }

 private:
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

  WebKitWebContext* context_for(ViewHooks& hooks);
  void connect_automation(WebKitWebContext* context);

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data);
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data);
  static gboolean on_key(GtkWidget* widget, GdkEventKey* event, gpointer data);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer);
  static void on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer data);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static void on_window_destroyed(GtkWidget*, gpointer data);

  bool automation_;
  std::function<void()> on_ready_;
  std::exception_ptr held_panic_;
  int open_windows_ = 0;
  std::map<std::filesystem::path, WebKitWebContext*> contexts_;  // web views of one data folder share one context
  std::vector<std::unique_ptr<ViewHooks>> hooks_;
  WebKitWebView* driven_view_ = nullptr;  // window main's view, under automation
  WebKitWebView* awaiting_automation_ = nullptr;
};

WebKitWebContext* GtkBackend::context_for(ViewHooks& hooks) {
  const WebViewSetup& setup = hooks.setup;
  if (auto known = contexts_.find(setup.data_dir); known != contexts_.end()) return known->second;
  std::string data = setup.data_dir.string();
  std::string cache = (setup.data_dir / "cache").string();
  WebKitWebsiteDataManager* data_manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  webkit_web_context_register_uri_scheme(context, setup.scheme.c_str(), on_scheme_request, &hooks, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, setup.scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, setup.scheme.c_str());
  if (automation_) connect_automation(context);
  contexts_.emplace(setup.data_dir, context);
  return context;
}

void GtkBackend::connect_automation(WebKitWebContext* context) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session,
                                                                 gpointer data) {
    auto* self = static_cast<GtkBackend*>(data);
    // Each session (a later one, too, after its page ended) drives window main's view.
    if (self->driven_view_ != nullptr) self->awaiting_automation_ = self->driven_view_;
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, APP_EXECUTABLE_NAME.data());
    webkit_application_info_set_version(info, APP_VERSION_MAJOR, APP_VERSION_MINOR, APP_VERSION_PATCH);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
      // The driven window is window `main` itself, made at start-up; a session gets it once.
      return static_cast<WebKitWebView*>(std::exchange(static_cast<GtkBackend*>(data)->awaiting_automation_, nullptr));
    }), data);
  }), this);
}

void GtkBackend::create_window(const WindowSetup& window_spec, WebViewSetup view_spec) {
  auto& hooks = *hooks_.emplace_back(std::make_unique<ViewHooks>());
  hooks.backend = this;
  hooks.setup = std::move(view_spec);
  const WebViewSetup& setup = hooks.setup;
  WebKitWebContext* context = context_for(hooks);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), window_spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(window_spec.inner_width),
                              static_cast<int>(window_spec.inner_height));
  GdkGeometry geometry{};
  int hints = 0;
  if (window_spec.min_width || window_spec.min_height) {
    geometry.min_width = static_cast<int>(window_spec.min_width.value_or(0));
    geometry.min_height = static_cast<int>(window_spec.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (window_spec.max_width || window_spec.max_height) {
    geometry.max_width = static_cast<int>(window_spec.max_width.value_or(G_MAXINT));
    geometry.max_height = static_cast<int>(window_spec.max_height.value_or(G_MAXINT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(GTK_WINDOW(window), window_spec.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window), window_spec.decorations);
  if (window_spec.icon_rgba.size() == std::size_t{window_spec.icon_width} * window_spec.icon_height * 4 &&
      !window_spec.icon_rgba.empty()) {
    GdkPixbuf* icon = gdk_pixbuf_new_from_data(window_spec.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                               static_cast<int>(window_spec.icon_width),
                                               static_cast<int>(window_spec.icon_height),
                                               static_cast<int>(window_spec.icon_width * 4), nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    g_object_unref(icon);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const char* allow_list[] = {nullptr, nullptr};
  std::string pattern = setup.origin + "/*";
  allow_list[0] = pattern.c_str();
  WebKitUserScript* script = webkit_user_script_new_for_world(
      setup.world_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      setup.script_world.c_str(), allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  std::string signal = "script-message-with-reply-received::" + setup.message_handler;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &hooks);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, setup.message_handler.c_str(),
                                                                              setup.script_world.c_str())) {
    gtk_widget_destroy(window);
    g_object_unref(content);
    throw ShellError{"the bridge's message handler could not be registered"};
  }

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, setup.developer_tools);
  webkit_settings_set_enable_javascript(settings, TRUE);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            content, "settings", settings, "is-controlled-by-automation",
                                            automation_ ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(content);
  hooks.view = view;

  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), &hooks);
  if (!setup.zoom_hotkeys) g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_ended), &hooks);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &hooks);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &hooks);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &hooks);
  if (setup.shell_takes_file_drops) {
    // The view takes no drops at all (no page drag events, no navigation to a dropped file); the window takes them
    // in its place and lets them end there, since nothing in the program asks for dropped files.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window);
  }

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  ++open_windows_;
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
  if (window_spec.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (window_spec.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  if (automation_) driven_view_ = awaiting_automation_ = view;
  webkit_web_view_load_uri(view, setup.start_url.c_str());
  if (window_spec.visible) gtk_widget_show_all(window);
}

void GtkBackend::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (--self->open_windows_ == 0) gtk_main_quit();
}

gboolean GtkBackend::on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F5 && modifiers == 0) {
    webkit_web_view_reload(hooks->view);
    return TRUE;
  }
  // The web view has no zoom of its own, but its page would see the keys; with zoom hotkeys off they do nothing.
  return !hooks->setup.zoom_hotkeys && (modifiers & GDK_CONTROL_MASK) != 0 && is_zoom_key(event->keyval);
}

gboolean GtkBackend::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) {
  return (event->state & GDK_CONTROL_MASK) != 0;
}

// The page is loaded again from the assets when its web process ends (the library is in local storage; unsaved
// edits are lost, as when the window closes). When it ends again within RELOAD_GRACE of that, it is not loaded a
// third time: the user is told, and the program ends with a fatal failure.
void GtkBackend::on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  hooks->backend->guarded([&] {
    const auto now = std::chrono::steady_clock::now();
    if (hooks->reloaded_after_end && now - *hooks->reloaded_after_end < RELOAD_GRACE) {
      const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(now - *hooks->reloaded_after_end);
      show_error_dialog(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), PAGE_FAILED_TEXT);
      panic("the page's web process ended again (" + std::string(termination_text(reason)) + ") " +
            std::to_string(after.count()) + " ms after the page was loaded again");
    }
    std::fprintf(stderr, "the page's web process ended (%s): the page is loaded again\n", termination_text(reason));
    hooks->reloaded_after_end = now;
    webkit_web_view_load_uri(view, hooks->setup.start_url.c_str());
  });
}

// The window's top frame stays on the page's origin. Navigation actions do not say which frame they are for, so a top
// frame's departure is stopped at its response (or, for an address that gets none, by its failure); subframes are
// left as they are. A new window is always a top frame.
gboolean GtkBackend::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (on_origin(uri, hooks->setup.origin)) return FALSE;
      webkit_policy_decision_ignore(decision);
      hooks->backend->guarded([&] { hooks->setup.open_elsewhere(std::move(uri)); });
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      if (on_origin(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)),
                    hooks->setup.origin))
        return FALSE;
      webkit_policy_decision_ignore(decision);  // the load fails, and on_load_failed hands the address on
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Only the top frame's failures come here. One that was kept from another place leaves the page as it was (no error
// page) and hands the address on.
gboolean GtkBackend::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  if (on_origin(uri, hooks->setup.origin)) return FALSE;
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    hooks->backend->guarded([&] { hooks->setup.open_elsewhere(uri); });
  return TRUE;
}

// What reaches the top frame without a response to stop it (about:blank, for one) is replaced by the page.
void GtkBackend::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && !on_origin(uri, hooks->setup.origin))
    webkit_web_view_load_uri(view, hooks->setup.start_url.c_str());
}

void GtkBackend::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  AssetRequest asset;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  asset.method = method != nullptr ? method : "GET";
  asset.uri = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    soup_message_headers_foreach(headers, [](const char* name, const char* value, gpointer into) {
      static_cast<AssetRequest*>(into)->headers.emplace_back(name, value);
    }, &asset);
  }
  std::shared_ptr<GInputStream> body;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request))
    body = std::shared_ptr<GInputStream>(stream, [](GInputStream* held) { g_object_unref(held); });
  auto pending = share_with_workers<WebKitURISchemeRequest, ref_request, unref_request>(request);
  const AssetAnswerer* answerer = &hooks->setup.answer_asset;
  run_on_worker([answerer, pending, body, origin = hooks->setup.origin, asset = std::move(asset)]() mutable {
    if (body) asset.body = read_all(body.get());
    answer_to_the_end(*answerer, std::move(asset), std::move(origin), [pending](AssetResponse response) {
      run_on_main_thread([pending, response = std::move(response)]() mutable {
        finish_scheme_request(pending.get(), std::move(response));
      });
    });
  });
}

WebKitScriptMessageReply* ref_reply(WebKitScriptMessageReply* reply) { return webkit_script_message_reply_ref(reply); }
void unref_reply(WebKitScriptMessageReply* reply) { webkit_script_message_reply_unref(reply); }

gboolean GtkBackend::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  auto* hooks = static_cast<ViewHooks*>(data);
  gchar* json = jsc_value_to_json(value, 0);
  // The handler carries no frame information. It exists only in the world of the top-frame script, which runs only
  // on the page's origin, so the sender is the top frame, whose address the view holds.
  const char* page_uri = webkit_web_view_get_uri(hooks->view);
  BridgeMessage message{json != nullptr ? json : "", page_uri != nullptr ? page_uri : ""};
  g_free(json);
  auto pending = share_with_workers<WebKitScriptMessageReply, ref_reply, unref_reply>(reply);
  hooks->backend->guarded([&] {
    hooks->setup.on_message(std::move(message), [pending](BridgeAnswer answer) {
      run_on_main_thread([pending, answer = std::move(answer)] {
        if (answer.ok) {
          JSCContext* js = jsc_context_new();
          JSCValue* result = jsc_value_new_from_json(js, answer.payload.c_str());
          webkit_script_message_reply_return_value(pending.get(), result);
          g_object_unref(result);
          g_object_unref(js);
        } else {
          webkit_script_message_reply_return_error_message(pending.get(), answer.payload.c_str());
        }
      });
    });
  });
  return TRUE;
}

// The toolkit's own log records are not ours to show: nothing of them reaches standard error.
GLogWriterOutput discard_log(GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }

}  // namespace

std::unique_ptr<WindowBackend> make_platform_backend() {
  g_log_set_writer_func(discard_log, nullptr, nullptr);
  if (!gtk_init_check(nullptr, nullptr)) throw ShellError{"GTK could not be initialised: no display could be opened"};
  return std::make_unique<GtkBackend>();
}

}  // namespace qmd

// The window and its web view: its size, icon and keys, the page kept on its origin, and a page whose web process
// ended.

#include <cstdio>
#include <string>
#include <string_view>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/panic.hpp"

namespace qmd::gtk {
namespace {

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

bool is_zoom_key(guint key) {
  switch (key) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
    case GDK_KEY_minus:
    case GDK_KEY_underscore:
    case GDK_KEY_KP_Subtract:
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return true;
    default:
      return false;
  }
}

gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (event->keyval == GDK_KEY_F5 && modifiers == 0) {
    webkit_web_view_reload(state->view);
    return TRUE;
  }
  // The web view has no zoom of its own, but its page would see the keys; with zoom hotkeys off they do nothing.
  return !state->setup.zoom_hotkeys && (modifiers & GDK_CONTROL_MASK) != 0 && is_zoom_key(event->keyval);
}

gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer) { return (event->state & GDK_CONTROL_MASK) != 0; }

// The page is loaded again from the assets when its web process ends (the library is in local storage; unsaved
// edits are lost, as when the window closes). When it ends again within RELOAD_GRACE of that, it is not loaded a
// third time: the user is told, and the program ends with a fatal failure.
void on_page_ended(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  guarded([&] {
    const auto now = std::chrono::steady_clock::now();
    if (state->reloaded_after_end && now - *state->reloaded_after_end < RELOAD_GRACE) {
      const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(now - *state->reloaded_after_end);
      show_error_dialog(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view))), state->setup.page_failed_text.c_str());
      shell::panic("the page's web process ended again (" + std::string(termination_text(reason)) + ") " +
                   std::to_string(after.count()) + " ms after the page was loaded again");
    }
    std::fprintf(stderr, "the page's web process ended (%s): the page is loaded again\n", termination_text(reason));
    state->reloaded_after_end = now;
    webkit_web_view_load_uri(view, state->setup.start_url.c_str());
  });
}

// The window's top frame stays on the page's origin. Navigation actions do not say which frame they are for, so a top
// frame's departure is stopped at its response (or, for an address that gets none, by its failure); subframes are
// left as they are. A new window is always a top frame.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      if (on_origin(uri, state->setup.origin)) return FALSE;
      webkit_policy_decision_ignore(decision);
      guarded([&] { state->setup.open_elsewhere(std::move(uri)); });
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      if (on_origin(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)),
                    state->setup.origin))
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
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (on_origin(uri, state->setup.origin)) return FALSE;
  if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
    guarded([&] { state->setup.open_elsewhere(uri); });
  return TRUE;
}

// What reaches the top frame without a response to stop it (about:blank, for one) is replaced by the page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && !on_origin(uri, state->setup.origin))
    webkit_web_view_load_uri(view, state->setup.start_url.c_str());
}

void set_size_and_icon(GtkWindow* window, const shell::WindowSetup& window_setup) {
  gtk_window_set_title(window, window_setup.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(window_setup.inner_width),
                              static_cast<int>(window_setup.inner_height));
  GdkGeometry geometry{};
  int hints = 0;
  if (window_setup.min_width || window_setup.min_height) {
    geometry.min_width = static_cast<int>(window_setup.min_width.value_or(0));
    geometry.min_height = static_cast<int>(window_setup.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (window_setup.max_width || window_setup.max_height) {
    geometry.max_width = static_cast<int>(window_setup.max_width.value_or(G_MAXINT));
    geometry.max_height = static_cast<int>(window_setup.max_height.value_or(G_MAXINT));
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints != 0) gtk_window_set_geometry_hints(window, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
  gtk_window_set_resizable(window, window_setup.resizable);
  gtk_window_set_decorated(window, window_setup.decorations);
  if (window_setup.icon_rgba.size() == std::size_t{window_setup.icon_width} * window_setup.icon_height * 4 &&
      !window_setup.icon_rgba.empty()) {
    GObjectHandle<GdkPixbuf> icon(
        glib::adopt,
        gdk_pixbuf_new_from_data(window_setup.icon_rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                 static_cast<int>(window_setup.icon_width), static_cast<int>(window_setup.icon_height),
                                 static_cast<int>(window_setup.icon_width * 4), nullptr, nullptr));
    gtk_window_set_icon(window, icon.get());
  }
}

WebKitWebView* make_view(const shell::WebViewSetup& setup, WebKitWebContext* context, WebKitUserContentManager* content,
                         bool automated, Painting painting) {
  GObjectHandle<WebKitSettings> settings(glib::adopt, webkit_settings_new());
  apply_painting(settings.get(), painting);
  webkit_settings_set_enable_developer_extras(settings.get(), setup.developer_tools);
  webkit_settings_set_enable_javascript(settings.get(), TRUE);
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                      "settings", settings.get(), "is-controlled-by-automation",
                                      automated ? TRUE : FALSE, nullptr));
}

}  // namespace

GtkWidget* make_window(ViewState& state, const shell::WindowSetup& window_setup, WebKitWebContext* context,
                       WebKitUserContentManager* content, bool automated, Painting painting) {
  const shell::WebViewSetup& setup = state.setup;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  set_size_and_icon(GTK_WINDOW(window), window_setup);
  WebKitWebView* view = make_view(setup, context, content, automated, painting);
  state.view = view;

  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), &state);
  if (!setup.zoom_hotkeys) g_signal_connect(view, "scroll-event", G_CALLBACK(on_scroll), nullptr);
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_page_ended), &state);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &state);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &state);
  if (setup.shell_takes_file_drops) {
    // The view takes no drops at all (no page drag events, no navigation to a dropped file); the window takes them
    // in its place and lets them end there, since nothing in the program asks for dropped files.
    gtk_drag_dest_unset(GTK_WIDGET(view));
    gtk_drag_dest_set(window, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(window);
  }
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (window_setup.maximized) gtk_window_maximize(GTK_WINDOW(window));
  if (window_setup.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window));
  return window;
}

}  // namespace qmd::gtk

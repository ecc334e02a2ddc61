// The yardstick for the desktop program's start-up: a bare WebKitGTK window of the same size showing an empty page
// of the same custom scheme, with its website data in $XDG_DATA_HOME/qmd-bare-window. Closing the window ends it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace {

// Empty but for a background colour, so that a watcher can tell when it is drawn.
constexpr const char PAGE[] = "<!doctype html><html><body style=\"margin:0;background:#3366cc\"></body></html>";

void answer(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(PAGE, sizeof PAGE - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof PAGE - 1, "text/html");
  g_object_unref(stream);
}

}  // namespace

int main() {
  gtk_init(nullptr, nullptr);
  std::string data = std::string(g_get_user_data_dir()) + "/qmd-bare-window";
  std::string cache = data + "/cache";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  webkit_web_context_register_uri_scheme(context, "quorvix", answer, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "quorvix");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvix");

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quorvix://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

// A drag source for the end-to-end test: a small window titled "qmd drag source" at the given place whose button
// drags the given file as a URI list. Prints "delivered" when a drop target took the data, "failed" when the drag
// ended without a drop.
//   qmd_drag_source <file> <x> <y>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string uri;

void give_data(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gchar* uris[] = {uri.data(), nullptr};
  gtk_selection_data_set_uris(data, uris);
  std::puts("delivered");
  std::fflush(stdout);
}

gboolean report_failure(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer) {
  std::puts("failed");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  gtk_init(nullptr, nullptr);
  gchar* made = g_filename_to_uri(argv[1], nullptr, nullptr);
  uri = made;
  g_free(made);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "qmd drag source");
  gtk_window_set_default_size(GTK_WINDOW(window), 160, 80);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* button = gtk_button_new_with_label("drag me");
  gtk_drag_source_set(button, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
  gtk_drag_source_add_uri_targets(button);
  g_signal_connect(button, "drag-data-get", G_CALLBACK(give_data), nullptr);
  g_signal_connect(button, "drag-failed", G_CALLBACK(report_failure), nullptr);
  gtk_container_add(GTK_CONTAINER(window), button);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

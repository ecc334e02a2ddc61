/*
 * Carries work onto GTK's main loop or GLib's worker threads, each as a heap-held std::function
 * that delete_work frees once the idle source or task lets it go. It also holds the first panic a
 * call-back throws, which stops the loop and keeps further guarded bodies from running, until
 * GtkBackend::run takes and rethrows it.
 */
#include <utility>

#include "shell/gtk/gtk_backend.hpp"
#include "shell/panic.hpp"

namespace qmd::gtk {
namespace {

using Work = std::function<void()>;

void delete_work(gpointer work) { delete static_cast<Work*>(work); }

// Touched on the main thread only, by guarded() and GtkBackend::run.
std::exception_ptr held_panic;

}  // namespace

void hold_panic(std::exception_ptr panic) {
  // Only the first panic is kept; a later one is dropped.
  if (held_panic) return;
  held_panic = std::move(panic);
  if (gtk_main_level() > 0) gtk_main_quit();
}

bool panic_held() { return held_panic != nullptr; }

std::exception_ptr take_held_panic() { return std::exchange(held_panic, nullptr); }

void run_on_main_thread(Work work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        guarded(*static_cast<Work*>(data));
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), delete_work);
}

void run_on_worker(Work work) {
  GObjectHandle<GTask> task(glib::adopt, g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), new Work(std::move(work)), delete_work);
  g_task_run_in_thread(task.get(), [](GTask*, gpointer, gpointer data, GCancellable*) {
    shell::run_reporting_failures(*static_cast<Work*>(data));
  });
}

}  // namespace qmd::gtk

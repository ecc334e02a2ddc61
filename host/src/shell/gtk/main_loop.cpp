#include "shell/gtk/gtk_backend.hpp"

namespace qmd::gtk {
namespace {

using Work = std::function<void()>;

void delete_work(gpointer work) { delete static_cast<Work*>(work); }

}  // namespace

void run_on_main_thread(Work work) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<Work*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), delete_work);
}

void run_on_worker(Work work) {
  GObjectHandle<GTask> task(glib::adopt, g_task_new(nullptr, nullptr, nullptr, nullptr));
  g_task_set_task_data(task.get(), new Work(std::move(work)), delete_work);
  g_task_run_in_thread(task.get(), [](GTask*, gpointer, gpointer data, GCancellable*) {
    try {
      (*static_cast<Work*>(data))();
    } catch (...) {
      // A panic on a worker has written its report; the work it did stays undone.
    }
  });
}

}  // namespace qmd::gtk

// WebKitGTK has no signal for the end of its network process, which writes local storage to disk some 300-500 ms
// after the page set it: a write still on its way when that process ends is lost, while the page goes on holding it
// in memory. The process is a child of ours, so the backend finds it and watches its end through a pidfd; the page
// is then told to send what it has stored again.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <glib-unix.h>

#include "shell/gtk/gtk_backend.hpp"

namespace qmd::gtk {
namespace {

// The name a child of ours has when it is the network process, cut to the 15 characters the kernel keeps.
constexpr std::string_view NETWORK_PROCESS = "WebKitNetworkPr";
// How often to look for a network process while none is watched: WebKit starts it, and starts it again, on demand.
constexpr guint LOOK_EVERY_MS = 500;
// The page's storage takes a moment to notice that its process ended; a write sent before then would be lost too.
constexpr guint TELL_PAGE_AFTER_MS = 200;

std::optional<pid_t> network_child() {
  std::error_code failure;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failure)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == NETWORK_PROCESS) return pid;
    }
  }
  return std::nullopt;
}

gboolean look_for_network_process(gpointer data);

gboolean tell_page(gpointer data) {
  auto* state = static_cast<ViewState*>(data);
  guarded([state] {
    const std::string script =
        "document.dispatchEvent(new CustomEvent('" + state->setup.storage_restarted_event + "'))";
    webkit_web_view_evaluate_javascript(state->view, script.c_str(), -1, state->setup.script_world.c_str(), nullptr,
                                        nullptr, nullptr, nullptr);
  });
  return G_SOURCE_REMOVE;
}

gboolean on_network_process_ended(gint file, GIOCondition, gpointer data) {
  ::close(file);
  g_timeout_add(TELL_PAGE_AFTER_MS, tell_page, data);
  g_timeout_add(LOOK_EVERY_MS, look_for_network_process, data);
  return G_SOURCE_REMOVE;
}

gboolean look_for_network_process(gpointer data) {
  std::optional<pid_t> pid = network_child();
  if (!pid) return G_SOURCE_CONTINUE;
  int file = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
  if (file < 0) return G_SOURCE_CONTINUE;  // it ended in between: the next look finds the one after it
  g_unix_fd_add(file, G_IO_IN, on_network_process_ended, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

void watch_network_process(ViewState& state) { g_timeout_add(LOOK_EVERY_MS, look_for_network_process, &state); }

}  // namespace qmd::gtk

// WebKitGTK has no signal for the end of its network process, which writes local storage to disk about half a second
// after the page set it: a write still on its way when that process ends is lost, while the page goes on holding it in
// memory. The process is a child of ours, so the backend finds it and watches its end through a pidfd; the page is
// then told to send what it has stored again.
//
// WebKit starts the next network process only when the page needs one (the store that the page is told to make, for
// one), and that process can end too before the page's data reaches the disk. So no end may go unseen: after each end
// the watch looks for the next process often, and a network process found after the first follows an end, seen or
// not, so the page is told then as well.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <deque>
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
// While none is watched, how often to look for one. At first often: a process lives over 100 ms before WebKit has
// its pid (an end before that aborts the program in WebKit itself), so one that lives on is found before it can end.
constexpr guint LOOK_SOON_EVERY_MS = 20;
constexpr int SOON_LOOKS = 100;
// Then seldom: WebKit may start none until the page next needs storage.
constexpr guint LOOK_LATER_EVERY_MS = 500;
// The page's storage takes a moment to notice that its process ended; a write sent before then would be lost too.
constexpr guint TELL_PAGE_AFTER_MS = 200;

struct NetworkWatch {
  ViewState* state;
  pid_t last = 0;  // the process watched, or the last one whose end was seen (a zombie until GLib reaps it)
  bool found_one = false;
  int looks = 0;
};

// The watches live as long as the process, as the views do.
std::deque<NetworkWatch>& watches() {
  static std::deque<NetworkWatch> all;
  return all;
}

// A network process among our children other than except.
std::optional<pid_t> network_child(pid_t except) {
  std::error_code failure;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", failure)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      if (pid == except) continue;
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == NETWORK_PROCESS) return pid;
    }
  }
  return std::nullopt;
}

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

void tell_page_soon(NetworkWatch& watch) { g_timeout_add(TELL_PAGE_AFTER_MS, tell_page, watch.state); }

gboolean look(gpointer data);

void start_looking(NetworkWatch& watch) {
  watch.looks = 0;
  g_timeout_add(LOOK_SOON_EVERY_MS, look, &watch);
}

void network_process_ended(NetworkWatch& watch) {
  tell_page_soon(watch);
  start_looking(watch);
}

gboolean on_network_process_ended(gint file, GIOCondition, gpointer data) {
  ::close(file);
  network_process_ended(*static_cast<NetworkWatch*>(data));
  return G_SOURCE_REMOVE;
}

void start_watching(NetworkWatch& watch, pid_t pid) {
  if (watch.found_one) tell_page_soon(watch);
  watch.found_one = true;
  watch.last = pid;
  int file = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (file < 0) return network_process_ended(watch);  // it ended and was reaped in between
  g_unix_fd_add(file, G_IO_IN, on_network_process_ended, &watch);
}

gboolean look(gpointer data) {
  auto& watch = *static_cast<NetworkWatch*>(data);
  if (std::optional<pid_t> pid = network_child(watch.last)) {
    start_watching(watch, *pid);
    return G_SOURCE_REMOVE;
  }
  if (++watch.looks != SOON_LOOKS) return G_SOURCE_CONTINUE;
  g_timeout_add(LOOK_LATER_EVERY_MS, look, data);
  return G_SOURCE_REMOVE;
}

}  // namespace

void watch_network_process(ViewState& state) { start_looking(watches().emplace_back(NetworkWatch{.state = &state})); }

}  // namespace qmd::gtk

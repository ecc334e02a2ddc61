// Start-up of the desktop program against a bare WebKitGTK window, in one run on one display: the time from
// starting the process to the first drawing of its page, and the resident memory of the process with its web
// processes once the page is shown. Prints medians and the ratios program / bare window. A benchmark, not a test.
//   qmd_startup_bench <program> <bare window> [rounds]      (on an X display with nothing else on it, window at 0,0)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
  const char* name;
  std::string program;
  int x, y;           // a point that the finished page paints in a colour of its own
  unsigned long rgb;  // that colour
  std::vector<double> start_ms;
  std::vector<double> rss_mib;
};

unsigned long pixel_at(Display* display, int x, int y) {
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

long resident_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The process and everything it started (the web view's web and network processes).
long tree_resident_kib(pid_t root) {
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::string name = entry.path().filename();
      if (!std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      std::ifstream stat(entry.path() / "stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      int parent = 0;
      std::sscanf(text.c_str() + close + 2, "%*c %d", &parent);
      if (parent == tree[i]) tree.push_back(std::stoi(name));
    }
  }
  long total = 0;
  for (pid_t pid : tree) total += resident_kib(pid);
  return total;
}

void measure(Display* display, Subject& subject, const std::filesystem::path& data_home) {
  std::filesystem::remove_all(data_home);
  std::filesystem::create_directories(data_home);
  auto started = Clock::now();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    ::execl(subject.program.c_str(), subject.program.c_str(), nullptr);
    ::_exit(127);
  }
  while (pixel_at(display, subject.x, subject.y) != subject.rgb) {
    if (std::chrono::duration<double>(Clock::now() - started).count() > 30) {
      std::fprintf(stderr, "%s never drew its page\n", subject.name);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  subject.start_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  std::this_thread::sleep_for(std::chrono::seconds(2));  // let the load settle
  subject.rss_mib.push_back(static_cast<double>(tree_resident_kib(pid)) / 1024.0);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the web processes go with it
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <program> <bare window> [rounds]\n", argv[0]);
    return 2;
  }
  int rounds = argc > 3 ? std::atoi(argv[3]) : 7;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  // The workbench's red "sync all" button, and the bare page's background.
  Subject program{"program", argv[1], 1100, 85, 0xef2f2f, {}, {}};
  Subject bare{"bare window", argv[2], 640, 400, 0x3366cc, {}, {}};
  auto data_home = std::filesystem::temp_directory_path() / ("qmd-startup-bench-" + std::to_string(::getpid()));
  measure(display, bare, data_home);  // warm the system's file cache once for both, not counted
  bare.start_ms.clear();
  bare.rss_mib.clear();
  for (int round = 0; round < rounds; ++round) {
    measure(display, program, data_home);
    measure(display, bare, data_home);
  }
  std::filesystem::remove_all(data_home);
  std::printf("%-12s %18s %22s\n", "", "start to drawn (ms)", "resident after load (MiB)");
  for (const Subject* subject : {&program, &bare})
    std::printf("%-12s %18.1f %22.1f\n", subject->name, median(subject->start_ms), median(subject->rss_mib));
  std::printf("%-12s %18.2f %22.2f\n", "ratio", median(program.start_ms) / median(bare.start_ms),
              median(program.rss_mib) / median(bare.rss_mib));
  std::printf("(medians of %d fresh-profile starts each, alternating)\n", rounds);
  XCloseDisplay(display);
  return 0;
}

// The display's GL renderer, asked in a child process: loading a GL driver can crash or hang, and neither may reach
// the program.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "shell/gtk/painting.hpp"

namespace qmd::gtk {
namespace {

constexpr unsigned GL_RENDERER_NAME = 0x1F01;  // GL_RENDERER, without the GL headers

// The renderer of an OpenGL ES context on the platform's default display; none when EGL gives no such context.
std::optional<std::string> renderer_on(EGLenum platform) {
  EGLDisplay display = eglGetPlatformDisplay(platform, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || eglInitialize(display, nullptr, nullptr) != EGL_TRUE) return std::nullopt;
  if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) return std::nullopt;
  const EGLint wanted[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  if (eglChooseConfig(display, wanted, &config, 1, &configs) != EGL_TRUE || configs < 1) return std::nullopt;
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  if (context == EGL_NO_CONTEXT) return std::nullopt;
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) return std::nullopt;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  const unsigned char* renderer = get_string != nullptr ? get_string(GL_RENDERER_NAME) : nullptr;
  if (renderer == nullptr) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(renderer));
}

// The child's work: the renderer of the first platform whose display is there, written to out. The child ends with
// the program, leaves no core file, holds none of the program's standard streams (whoever reads them would wait for
// it) and runs none of the program's exit handlers.
[[noreturn]] void answer_in_child(pid_t program, int out) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != program) ::_exit(1);  // the program ended before the line above
  ::signal(SIGSEGV, SIG_DFL);
  ::signal(SIGBUS, SIG_DFL);
  ::signal(SIGABRT, SIG_DFL);
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  if (int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC); quiet >= 0)
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) ::dup2(quiet, stream);
  std::vector<EGLenum> platforms;
  if (std::getenv("WAYLAND_DISPLAY") != nullptr) platforms.push_back(EGL_PLATFORM_WAYLAND_KHR);
  if (std::getenv("DISPLAY") != nullptr) platforms.push_back(EGL_PLATFORM_X11_KHR);
  for (EGLenum platform : platforms) {
    if (std::optional<std::string> renderer = renderer_on(platform)) {
      for (std::size_t written = 0; written < renderer->size();) {
        ssize_t part = ::write(out, renderer->data() + written, renderer->size() - written);
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) ::_exit(1);
        written += static_cast<std::size_t>(part);
      }
      ::_exit(0);
    }
  }
  ::_exit(1);
}

// All that the child writes until it closes its end, or none when it has not by deadline.
std::optional<std::string> read_answer(int in, std::chrono::steady_clock::time_point deadline) {
  std::string answer;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{in, POLLIN, 0};
    int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[512];
    ssize_t got = ::read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return answer;
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.size() > 4096) return std::nullopt;  // no renderer string is this long
  }
}

}  // namespace

GlRendererProbe::GlRendererProbe(std::chrono::milliseconds time_limit)
    : deadline_(std::chrono::steady_clock::now() + time_limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  pid_t program = ::getpid();
  pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    answer_in_child(program, ends[1]);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return;
  }
  child_ = child;
  from_child_ = ends[0];
}

GlRendererProbe::~GlRendererProbe() { end_child(); }

std::optional<std::string> GlRendererProbe::answer() {
  if (child_ < 0) return std::nullopt;
  std::optional<std::string> answer = read_answer(from_child_, deadline_);
  if (answer) {
    int status = 0;
    while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
    }
    child_ = -1;
    // A child that wrote part of an answer and then crashed answered nothing.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) answer.reset();
  }
  end_child();
  return answer;
}

void GlRendererProbe::end_child() {
  if (from_child_ >= 0) ::close(from_child_);
  from_child_ = -1;
  if (child_ < 0) return;
  ::kill(child_, SIGKILL);
  while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
  }
  child_ = -1;
}

}  // namespace qmd::gtk

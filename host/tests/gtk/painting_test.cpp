// How the web view's painting is chosen: the override, the renderer's name, and a machine without GL.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "shell/gtk/painting.hpp"

namespace {

using qmd::gtk::Painting;

// painting_override takes exactly "on" and "off". An empty, upper-case, numeric or space-padded
// value is no override, as is null, which stands for an unset variable. The message prints
// "(unset)" because streaming a null char pointer is undefined.
TEST(PaintingOverride, OnlyOnAndOffAreTaken) {
  struct Case {
    const char* value;
    std::optional<Painting> taken;
  };
  for (const Case& c :
       {Case{nullptr, std::nullopt}, Case{"on", Painting::gpu}, Case{"off", Painting::cpu}, Case{"", std::nullopt},
        Case{"ON", std::nullopt}, Case{"1", std::nullopt}, Case{"on ", std::nullopt}})
    EXPECT_EQ(qmd::gtk::painting_override(c.value), c.taken) << (c.value ? c.value : "(unset)");
}

// Matching cannot rest on LLVM or Mesa appearing in the name, since the hardware cases carry both.
// A wrapper is judged by what it wraps: zink over llvmpipe is software, while virgl over an NVIDIA
// card is not.
TEST(SoftwareRenderer, NamesTheRenderersThatDrawOnTheCpu) {
  struct Case {
    const char* renderer;
    bool software;
  };
  for (const Case& c : {
           Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
           Case{"softpipe", true},
           Case{"Software Rasterizer", true},
           Case{"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
           Case{"Google SwiftShader", true},
           Case{"D3D12 (Microsoft Basic Render Driver)", true},
           // Hardware drivers whose names carry LLVM or Mesa too.
           Case{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
           Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
           Case{"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
           Case{"virgl (NVIDIA GeForce RTX 3060)", false},
       })
    EXPECT_EQ(qmd::gtk::software_renderer(c.renderer), c.software) << c.renderer;
}

// The renderer callable sets asked whenever it runs. An override decides alone, even gpu over a
// software renderer.
TEST(ChoosePainting, TheOverrideWinsWithoutAskingTheRenderer) {
  bool asked = false;
  auto software = [&] {
    asked = true;
    return std::optional<std::string>("llvmpipe (LLVM 15.0.6, 256 bits)");
  };
  EXPECT_EQ(qmd::gtk::choose_painting(Painting::gpu, software), Painting::gpu);
  EXPECT_EQ(qmd::gtk::choose_painting(Painting::cpu, [] { return std::optional<std::string>("NVIDIA GeForce"); }),
            Painting::cpu);
  EXPECT_FALSE(asked);
}

// Without an override, gpu needs a name that software_renderer rejects; no GL (nullopt) and an
// empty name both give cpu.
TEST(ChoosePainting, GpuOnlyForAHardwareRenderer) {
  struct Case {
    std::optional<std::string> renderer;
    Painting chosen;
  };
  for (const Case& c : {Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Painting::gpu},
                        Case{"llvmpipe (LLVM 15.0.6, 256 bits)", Painting::cpu}, Case{std::nullopt, Painting::cpu},
                        Case{"", Painting::cpu}})
    EXPECT_EQ(qmd::gtk::choose_painting(std::nullopt, [&] { return c.renderer; }), c.chosen)
        << c.renderer.value_or("(no GL)");
}

// Sets an environment variable (or removes it, for null) for the life of the value.
class EnvironmentSetting {
 public:
  EnvironmentSetting(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the pointer getenv returns may not outlive the
    // setenv below.
    if (const char* before = std::getenv(name)) before_ = before;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  // Puts back the saved value, or removes the variable if it was unset. Two settings in one test
  // undo in reverse order of construction.
  ~EnvironmentSetting() { before_ ? ::setenv(name_, before_->c_str(), 1) : ::unsetenv(name_); }
  EnvironmentSetting(const EnvironmentSetting&) = delete;
  EnvironmentSetting& operator=(const EnvironmentSetting&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> before_;
};

TEST(ProbeGlRenderer, NoDisplayIsNoRenderer) {
  EnvironmentSetting no_x("DISPLAY", nullptr);
  EnvironmentSetting no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(qmd::gtk::GlRendererProbe(std::chrono::milliseconds(5000)).answer(), std::nullopt);
}

// An X display that takes the connection and never answers: the driver waits on it for ever, and the probe ends it.
TEST(ProbeGlRenderer, AHungDriverIsGivenUpOn) {
  int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port zero in the value-initialised address lets the system pick a free port, which getsockname
  // reads back. length serves as both input and output for that call.
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), length), 0);
  // The backlog lets the kernel complete the driver's connection without any accept, and nothing
  // is ever written back to it.
  ASSERT_EQ(::listen(server, 4), 0);
  ASSERT_EQ(::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length), 0);
  int port = ntohs(address.sin_port);
  ASSERT_GT(port, 6000) << "X displays are on the ports from 6000";
  std::string display = "127.0.0.1:" + std::to_string(port - 6000);
  EnvironmentSetting silent_x("DISPLAY", display.c_str());
  EnvironmentSetting no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(qmd::gtk::GlRendererProbe(std::chrono::milliseconds(300)).answer(), std::nullopt);
  ::close(server);
}

}  // namespace

#pragma once

// How the web view paints: with WebKit's GPU paths, or on the CPU alone. A software GL (Mesa's llvmpipe, softpipe or
// swrast, as on virtual machines, remote desktops and machines without a GPU driver) brings no speed to WebKit's GPU
// paths, and its web process crashes in them now and then; so on such a machine, and on one without any GL, the web
// view paints on the CPU. QMD_GPU_PAINTING=on or off wins over that choice.

#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qmd::gtk {

enum class Painting { gpu, cpu };

// The environment variable that wins over the choice, and its values.
inline constexpr const char* PAINTING_OVERRIDE_VARIABLE = "QMD_GPU_PAINTING";

// The override that the variable's value asks for: "on" the GPU paths, "off" the CPU; anything else (or unset) none.
std::optional<Painting> painting_override(const char* value);

// Whether a GL renderer string (GL_RENDERER) names a renderer that runs on the CPU.
bool software_renderer(std::string_view renderer);

// The override when there is one; else the GPU paths for a renderer that is not a software one, and the CPU for a
// software renderer or none at all (no GL, or none that answered). renderer is asked only without an override.
Painting choose_painting(std::optional<Painting> override, const std::function<std::optional<std::string>()>& renderer);

// The renderer string of the display's GL, asked in a child process of its own so that a driver that crashes or
// hangs cannot take the program with it. The child starts with the probe, so that the program's start goes on while
// the driver loads; start it while the process has no other thread, since the child is forked without a new program.
class GlRendererProbe {
 public:
  explicit GlRendererProbe(std::chrono::milliseconds time_limit);
  ~GlRendererProbe();
  GlRendererProbe(const GlRendererProbe&) = delete;
  GlRendererProbe& operator=(const GlRendererProbe&) = delete;

  // Waits for the child's answer until time_limit after the start; none when it gave none by then (it is ended),
  // failed or crashed. Asked once.
  std::optional<std::string> answer();

 private:
  void end_child();

  int child_ = -1;
  int from_child_ = -1;
  std::chrono::steady_clock::time_point deadline_;
};

// The painting that the override asks for or, without one, that the probe's answer makes chosen. The probe starts
// with the value (the same rule as for GlRendererProbe) and is waited for when the painting is first asked for.
class PaintingChoice {
 public:
  PaintingChoice(std::optional<Painting> override, std::chrono::milliseconds probe_time_limit);
  Painting painting();

 private:
  std::optional<Painting> override_;
  std::unique_ptr<GlRendererProbe> probe_;
  std::optional<Painting> chosen_;
};

// Sets up a view's settings for painting.
void apply_painting(WebKitSettings* settings, Painting painting);

}  // namespace qmd::gtk

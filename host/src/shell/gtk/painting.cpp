#include "shell/gtk/painting.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace qmd::gtk {
namespace {

// Renderer names of GL implementations that draw on the CPU: Mesa's (llvmpipe, also under zink; softpipe; the
// classic "Software Rasterizer", swrast), Google's SwiftShader and Windows' WARP ("Microsoft Basic Render Driver",
// which WSL shows through D3D12).
constexpr std::string_view SOFTWARE_RENDERERS[] = {"llvmpipe", "softpipe",    "software rasterizer",
                                                   "swrast",   "swiftshader", "basic render driver"};

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  return lowered;
}

}  // namespace

std::optional<Painting> painting_override(const char* value) {
  if (value == nullptr) return std::nullopt;
  if (std::strcmp(value, "on") == 0) return Painting::gpu;
  if (std::strcmp(value, "off") == 0) return Painting::cpu;
  return std::nullopt;
}

bool software_renderer(std::string_view renderer) {
  std::string lowered = lower(renderer);
  return std::ranges::any_of(SOFTWARE_RENDERERS, [&](std::string_view name) { return lowered.contains(name); });
}

Painting choose_painting(std::optional<Painting> override,
                         const std::function<std::optional<std::string>()>& renderer) {
  if (override) return *override;
  std::optional<std::string> found = renderer();
  return found && !found->empty() && !software_renderer(*found) ? Painting::gpu : Painting::cpu;
}

PaintingChoice::PaintingChoice(std::optional<Painting> override, std::chrono::milliseconds probe_time_limit)
    : override_(override), probe_(override ? nullptr : std::make_unique<GlRendererProbe>(probe_time_limit)) {}

Painting PaintingChoice::painting() {
  if (!chosen_) {
    chosen_ = choose_painting(override_, [this] { return probe_->answer(); });
    probe_.reset();
  }
  return *chosen_;
}

// Without hardware acceleration the web process has no compositor and paints on its main thread into memory that the
// window shows: it runs no GL at all, neither Skia's GPU painting threads nor the compositor's.
void apply_painting(WebKitSettings* settings, Painting painting) {
  if (painting == Painting::cpu)
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace qmd::gtk

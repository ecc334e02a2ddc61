#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qmd::tools {

// A PNG file of straight 8-bit RGBA pixels, rows top to bottom.
std::vector<std::uint8_t> encode_png_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height);

}  // namespace qmd::tools

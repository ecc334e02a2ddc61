#include <array>
#include <string_view>

#include "app/context.hpp"

namespace qmd::app {
namespace {

// The application's picture, one character per pixel: a red tile, an orange rounded border line one pixel
// inside its edge, a yellow band in its upper part and a pale-pink mark in the middle. Every size of the
// application icon is drawn from this same picture.
constexpr std::array<std::string_view, 16> PICTURE = {
    "RRRRRRRRRRRRRRRR", "RROOOOOOOOOOOORR", "RORRRRRRRRRRRROR", "RORYYYYYYYYYYROR",
    "RORYYYYYYYYYYROR", "RORRRRRRRRRRRROR", "RORRRRRRRRRRRROR", "RORRRRPPPPRRRROR",
    "RORRRRPPPPRRRROR", "RORRRRPPPPRRRROR", "RORRRRPPPPRRRROR", "RORRRRRRRRRRRROR",
    "RORRRRRRRRRRRROR", "RORRRRRRRRRRRROR", "RROOOOOOOOOOOORR", "RRRRRRRRRRRRRRRR",
};

constexpr Color colour_of(char c) {
  switch (c) {
    case 'O':
      return {247, 148, 29, 255};
    case 'Y':
      return {255, 214, 10, 255};
    case 'P':
      return {255, 205, 214, 255};
    default:
      return {234, 39, 45, 255};
  }
}

constexpr std::array<std::uint8_t, 16 * 16 * 4> ICON_RGBA = [] {
  std::array<std::uint8_t, 16 * 16 * 4> rgba{};
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      const Color colour = colour_of(PICTURE[y][x]);
      const std::size_t at = (y * 16 + x) * 4;
      rgba[at] = colour.red;
      rgba[at + 1] = colour.green;
      rgba[at + 2] = colour.blue;
      rgba[at + 3] = colour.alpha;
    }
  }
  return rgba;
}();

}  // namespace

std::span<const std::uint8_t> window_icon_rgba() { return ICON_RGBA; }

std::vector<std::uint8_t> window_icon_rgba_at(std::uint32_t size) {
  // Sizes are multiples of 16, so every picture pixel becomes a square block.
  std::vector<std::uint8_t> rgba(std::size_t{size} * size * 4);
  for (std::uint32_t y = 0; y < size; ++y) {
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::size_t from = ((y * 16 / size) * 16 + x * 16 / size) * 4;
      std::copy_n(ICON_RGBA.begin() + static_cast<std::ptrdiff_t>(from), 4,
                  rgba.begin() + static_cast<std::ptrdiff_t>((std::size_t{y} * size + x) * 4));
    }
  }
  return rgba;
}

}  // namespace qmd::app

/*
 * Encodes RGBA pixels as a minimal PNG with one IHDR, one IDAT and an IEND chunk. Every row gets
 * filter byte 0, the whole image is zlib-compressed at the best level, and put_chunk frames each
 * chunk with a big-endian length and a CRC.
 */
#include "png_writer.hpp"

#include <zlib.h>

#include <stdexcept>
#include <string_view>

namespace qmd::tools {
namespace {

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  // Big-endian byte order: 256 is written as 00 00 01 00.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, hence type_at.
  put_u32(out, static_cast<std::uint32_t>(crc32(0, out.data() + type_at, static_cast<uInt>(out.size() - type_at))));
}

}  // namespace

std::vector<std::uint8_t> encode_png_rgba(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                          std::uint32_t height) {
  const std::size_t row = std::size_t{width} * 4;
  // Example: a 2 by 2 picture needs 2 * 4 * 2 = 16 bytes.
  if (rgba.size() != row * height) throw std::invalid_argument("pixel data does not match the picture's size");
  std::vector<std::uint8_t> raw;  // each row behind filter byte 0 (none)
  raw.reserve((row + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    const auto line = rgba.subspan(y * row, row);
    raw.insert(raw.end(), line.begin(), line.end());
  }
  // compressBound is the worst case; compress2 sets packed_size to the bytes used, which the
  // resize below keeps.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib compression failed");
  }
  packed.resize(packed_size);

  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  put_u32(header, width);
  put_u32(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, deflate, no filter choice, no interlace
  put_chunk(png, "IHDR", header);
  put_chunk(png, "IDAT", packed);
  // IEND carries no data, so its length field is 0.
  put_chunk(png, "IEND", {});
  return png;
}

}  // namespace qmd::tools

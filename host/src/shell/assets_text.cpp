/*
 * Decodes percent escapes, and turns arbitrary bytes into UTF-8 by replacing each ill-formed
 * sequence with one replacement character. valid_sequence checks the sequence at the front of the
 * bytes, and utf8_lossy walks the input with it, skipping either the valid length or the invalid
 * prefix.
 */
#include "shell/assets_text.hpp"

#include <cstdint>

namespace qmd::shell {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the front of bytes, or 0 when it is not one; invalid_prefix then
// tells how many bytes form the maximal prefix that one U+FFFD replaces.
std::size_t valid_sequence(std::string_view bytes, std::size_t& invalid_prefix) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  invalid_prefix = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // These narrowed second-byte ranges reject overlong forms (E0, F0), surrogate code points (ED)
    // and values above U+10FFFF (F4); E0 80 fails because 0x80 is below 0xA0.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= bytes.size()) return 0;
    const std::uint8_t next = byte(i);
    const bool fits = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) return 0;
    // Each fitting byte widens the prefix that one replacement covers: for E2 82 41 the loop stops
    // at 41 with invalid_prefix 2, so E2 82 become one replacement and 41 is read next as itself.
    invalid_prefix = i + 1;
  }
  return length;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A % without two hex digits after it, as in "%zz" or a "%4" at the very end, is copied
    // literally.
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t invalid_prefix = 1;
    const std::size_t length = valid_sequence(bytes, invalid_prefix);
    if (length > 0) {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
    } else {
      out += REPLACEMENT;
      bytes.remove_prefix(invalid_prefix);
    }
  }
  return out;
}

}  // namespace qmd::shell

/*
 * Picks the MIME type for a served asset. It looks at the content first: binary signatures and
 * containers, then markers for HTML, XML and shell scripts. It uses a suffix table when that finds
 * nothing beyond "text/plain", or when the path ends in ".svg". All tables are constant and
 * nothing is stored, so calls do not affect one another.
 */
#include <algorithm>
#include <array>
#include <cctype>

#include "shell/assets.hpp"

namespace qmd::shell {
namespace {

using Bytes = std::span<const std::uint8_t>;

std::string_view as_text(Bytes bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// The size is checked first, so input too short for offset plus signature gives false without
// reading past its end.
bool has_at(Bytes bytes, std::size_t offset, std::string_view signature) {
  return bytes.size() >= offset + signature.size() && as_text(bytes).substr(offset, signature.size()) == signature;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           // Each char is cast to unsigned char before toupper, because passing a negative char
           // value is undefined.
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         });
}

struct Signature {
  // The position in the content where bytes must appear; almost every entry uses 0.
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

using namespace std::string_view_literals;

// Leading bytes of common binary formats. Containers that need a second look (RIFF, ISO media, zip) are
// handled in binary_type_of.
constexpr std::array SIGNATURES = {
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "II*\0"sv, "image/tiff"},
    Signature{0, "MM\0*"sv, "image/tiff"},
    Signature{0, "\0\0\1\0"sv, "image/vnd.microsoft.icon"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "\x1A\x45\xDF\xA3"sv, "video/webm"},
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\0\1\0\0\0"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0,
              "\xFD"
              "7zXZ\0"sv,
              "application/x-xz"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
    Signature{0, "SQLite format 3\0"sv, "application/vnd.sqlite3"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "\0asm"sv, "application/wasm"},
    Signature{0, "MZ"sv, "application/vnd.microsoft.portable-executable"},
};

std::string_view zip_type_of(Bytes bytes) {
  // Office documents are zip archives whose first entries name their main part.
  const std::string_view head = as_text(bytes.first(std::min<std::size_t>(bytes.size(), 4096)));
  if (head.find("word/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
  if (head.find("xl/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
  if (head.find("ppt/") != std::string_view::npos)
    return "application/vnd.openxmlformats-officedocument.presentationml.presentation";
  return "application/zip";
}

std::string_view binary_type_of(Bytes bytes) {
  // A RIFF file with none of these three form types falls through to the signature table below.
  if (has_at(bytes, 0, "RIFF")) {
    if (has_at(bytes, 8, "WEBP")) return "image/webp";
    if (has_at(bytes, 8, "WAVE")) return "audio/x-wav";
    if (has_at(bytes, 8, "AVI ")) return "video/x-msvideo";
  }
  // has_at already ensures 8 bytes; the extra check on 12 bytes covers the four-byte brand read
  // next, and an unlisted brand is typed as "video/mp4".
  if (has_at(bytes, 4, "ftyp") && bytes.size() >= 12) {
    const std::string_view brand = as_text(bytes).substr(8, 4);
    if (brand == "avif") return "image/avif";
    if (brand == "heic" || brand == "heix" || brand == "mif1") return "image/heif";
    if (brand == "qt  ") return "video/quicktime";
    if (brand == "M4A ") return "audio/mp4";
    return "video/mp4";
  }
  if (has_at(bytes, 0, "PK\x03\x04")) return zip_type_of(bytes);
  // The first matching entry wins, so the table's order matters; an empty result means no binary
  // type was recognised.
  for (const Signature& signature : SIGNATURES) {
    if (has_at(bytes, signature.offset, signature.bytes)) return signature.type;
  }
  return {};
}

bool is_html(std::string_view text) {
  static constexpr std::array<std::string_view, 17> TAGS = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  // Content that is all whitespace or empty gives false.
  const std::size_t start = text.find_first_not_of("\t\n\f\r ");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  // A tag matches regardless of case only when a space or '>' follows it, so "<Body>" matches
  // while "<ABBR>" and "<br/>" do not.
  return std::any_of(TAGS.begin(), TAGS.end(), [&](std::string_view tag) {
    return starts_with_ignoring_case(text, tag) && text.size() > tag.size() &&
           (text[tag.size()] == ' ' || text[tag.size()] == '>');
  });
}

bool is_xml(std::string_view text) {
  for (;;) {
    const std::size_t before = text.size();
    // When only whitespace remains, find_first_not_of returns npos, and min turns that into
    // removing the whole text.
    text.remove_prefix(std::min(text.size(), text.find_first_not_of("\t\n\f\r ")));
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.starts_with("\xFE\xFF") || text.starts_with("\xFF\xFE")) text.remove_prefix(2);
    // The loop repeats until a pass removes nothing, so whitespace and the listed leading marks
    // are stripped in any mix and number.
    if (text.size() == before) break;
  }
  return starts_with_ignoring_case(text, "<?xml");
}

// This needs at least three bytes starting with "#!", so a bare "#!" stays plain text.
bool is_shell_script(std::string_view text) { return text.size() >= 3 && text.starts_with("#!"); }

std::string_view sniffed_type_of(Bytes bytes) {
  // Binary formats are checked first, so binary content is never typed by the text checks.
  if (std::string_view binary = binary_type_of(bytes); !binary.empty()) return binary;
  const std::string_view text = as_text(bytes);
  if (is_html(text)) return "text/html";
  if (is_xml(text)) return "text/xml";
  if (is_shell_script(text)) return "text/x-shellscript";
  return "text/plain";
}

struct SuffixType {
  std::string_view suffix;
  std::string_view type;
};

constexpr std::array SUFFIX_TYPES = {
    SuffixType{"bin", "application/octet-stream"},
    SuffixType{"css", "text/css"},
    SuffixType{"less", "text/css"},
    SuffixType{"sass", "text/css"},
    SuffixType{"styl", "text/css"},
    SuffixType{"csv", "text/csv"},
    SuffixType{"html", "text/html"},
    SuffixType{"ico", "image/vnd.microsoft.icon"},
    SuffixType{"js", "text/javascript"},
    SuffixType{"mjs", "text/javascript"},
    SuffixType{"json", "application/json"},
    SuffixType{"jsonld", "application/ld+json"},
    SuffixType{"mp4", "video/mp4"},
    SuffixType{"rtf", "application/rtf"},
    SuffixType{"svg", "image/svg+xml"},
    SuffixType{"txt", "text/plain"},
};

std::string_view suffix_type_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  // The suffix is whatever follows the last dot, or the whole path when there is none; "app.js"
  // gives "js", and "a.b/c" gives "b/c".
  const std::string_view suffix = dot == std::string_view::npos ? path : path.substr(dot + 1);
  for (const SuffixType& entry : SUFFIX_TYPES) {
    if (entry.suffix == suffix) return entry.type;
  }
  // Any suffix not in the table, including a dotless path, is typed "text/html".
  return "text/html";
}

}  // namespace

std::string_view content_type_of(std::span<const std::uint8_t> bytes, std::string_view asset_path) {
  // Paths ending in ".svg" skip sniffing and always get "image/svg+xml" from the suffix table.
  if (!asset_path.ends_with(".svg")) {
    const std::string_view sniffed = sniffed_type_of(bytes);
    // "text/plain" means sniffing recognised nothing, so the suffix decides; a CSS file sniffs as
    // plain text and "style.css" then gives "text/css".
    if (sniffed != "text/plain") return sniffed;
  }
  return suffix_type_of(asset_path);
}

}  // namespace qmd::shell

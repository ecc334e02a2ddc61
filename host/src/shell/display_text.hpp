#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qmd::shell {

// A path as a message names it: text whatever its bytes. The parts that are not text in the file-name encoding
// (a Latin-1 byte in a UTF-8 system, for one) are shown as U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Bytes as UTF-8 text, with U+FFFD for each sequence that is not UTF-8.
std::string valid_text(std::string_view bytes);

}  // namespace qmd::shell

#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

#include "shell/panic.hpp"

namespace qmd::shell {

// What the web view's storage needs free on the data folder's file system beyond the writes the page announces: its
// databases' journals and the set-aside copy of a library that could not be read.
inline constexpr std::uint64_t STORAGE_HEADROOM = 1024 * 1024;
// SQLite writes a value into its write-ahead log and copies it into the database later, and the log keeps older
// versions until then: a write needs several times its own size.
inline constexpr std::uint64_t STORAGE_WRITE_FACTOR = 4;

// Whether the file system that holds dir has room for a write of `bytes` with the margin above; when not, an Error
// that names dir and the figures. A file system that cannot be asked fails with the system's text.
std::expected<void, Error> room_for(const std::filesystem::path& dir, std::uint64_t bytes);

}  // namespace qmd::shell

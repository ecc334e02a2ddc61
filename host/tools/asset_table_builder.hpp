#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.hpp"

namespace qmd::tools {

struct BuiltAsset {
  std::string key;                   // "/" + the path relative to the page folder
  std::vector<std::uint8_t> brotli;  // quality 9, 22-bit window
  std::size_t source_size;
};

struct BuiltAssetTable {
  std::vector<BuiltAsset> assets;          // in byte order of the keys
  std::vector<std::string> script_hashes;  // one per script file, in key order
};

// Reads every file under page_folder. Throws std::runtime_error when the folder cannot be read.
BuiltAssetTable build_asset_table(const std::filesystem::path& page_folder);

// "'sha256-" + Base64 of the SHA-256 digest + "'".
std::string script_hash_of(std::span<const std::uint8_t> bytes);

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes);

// C++ source that defines embedded_asset_table() over the table as constant data.
std::string emit_table_source(const BuiltAssetTable& table);

// A table that refers to built's bytes, which must outlive it.
shell::EmbeddedAssetTable view_of(const BuiltAssetTable& built);

}  // namespace qmd::tools

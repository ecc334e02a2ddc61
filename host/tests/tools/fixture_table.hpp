#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "asset_table_builder.hpp"
#include "shell/assets.hpp"

namespace qmd::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }
inline std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// An asset table over files given in memory; it owns the keys and streams its table refers to.
class FixtureTable {
 public:
  // Adds a file, compressed as the build compresses it.
  FixtureTable& file(std::string key, std::string_view content) {
    return stream(std::move(key), tools::brotli_compress(bytes_of(content)));
  }
  // Adds a raw stream under key (for damaged entries).
  FixtureTable& stream(std::string key, std::vector<std::uint8_t> brotli) {
    keys_.push_back(std::move(key));
    streams_.push_back(std::move(brotli));
    return *this;
  }
  shell::EmbeddedAssetTable table() const {
    std::vector<shell::EmbeddedAsset> assets;
    auto stream = streams_.begin();
    for (const std::string& key : keys_) assets.push_back({key, *stream++});
    return shell::EmbeddedAssetTable{shell::AssetMap(std::move(assets)), {}, {}};
  }

 private:
  std::list<std::string> keys_;  // stable addresses
  std::list<std::vector<std::uint8_t>> streams_;
};

}  // namespace qmd::testing

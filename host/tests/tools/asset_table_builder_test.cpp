/*
 * Tests the asset table builder on temporary page folders, and the linked-in table against the
 * real built page. Each PageFolder test gets a fresh folder from mkdtemp, writes files into it,
 * builds the table and checks the keys, the Brotli window, the script hashes, and that lookups
 * through view_of decode back to the written bytes. The emitted source is checked for escaped keys
 * and hash entries. The EmbeddedTable tests walk QMD_DIST_DIR and compare every file with
 * app::embedded_asset_table(). They also serve each asset through answer_asset_request to check
 * its status, body and content type.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/embedded_assets.hpp"
#include "asset_table_builder.hpp"
#include "fixture_table.hpp"

namespace qmd::tools {
namespace {

namespace fs = std::filesystem;
using testing::bytes_of;
using testing::text_of;

// Reads the whole file as bytes, with no error check.
std::vector<std::uint8_t> read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so pattern holds the created folder's name
    // afterwards.
    char pattern[] = "/tmp/qmd-page-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }
  void write(const std::string& relative, std::string_view content) {
    // Parent folders come first so nested paths such as assets/nested/deep/chunk.mjs can be
    // written.
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative, std::ios::binary) << content;
  }
  fs::path folder;
};

// The stream header's window bits: 1 bit set, then 3 bits n with window = 17 + n.
int window_bits_of(const std::vector<std::uint8_t>& stream) {
  const int first = stream.at(0);
  // A clear low bit means the 16-bit window.
  if ((first & 1) == 0) return 16;
  const int n = (first >> 1) & 7;
  // Example: a low nibble of 0b1011 gives n = 5 and window 22, the builder's setting; n = 0 is not
  // decoded here and yields -1.
  return n == 0 ? -1 : 17 + n;
}

TEST_F(PageFolder, EveryFileBecomesAStreamUnderItsKey) {
  write("index.html", "<!doctype html><title>t</title>");
  write("assets/index-Zz9.js", "abc");
  write("assets/nested/deep/chunk.mjs", "export {}");
  write("favicon.svg", "<svg/>");
  write("empty.txt", "");
  // The UTF-8 é and the space check that keys keep such bytes unchanged.
  write("caf\xC3\xA9 space.txt", "named");

  const BuiltAssetTable built = build_asset_table(folder);
  std::vector<std::string> keys;
  for (const BuiltAsset& asset : built.assets) keys.push_back(asset.key);
  // Keys come in byte order with a leading slash, and the empty file still gets its entry.
  EXPECT_EQ(keys, (std::vector<std::string>{"/assets/index-Zz9.js", "/assets/nested/deep/chunk.mjs",
                                            "/caf\xC3\xA9 space.txt", "/empty.txt", "/favicon.svg", "/index.html"}));
  for (const BuiltAsset& asset : built.assets) {
    EXPECT_EQ(window_bits_of(asset.brotli), 22) << asset.key;
  }

  // One script entry per script file; SHA-256 of "abc" is well known.
  ASSERT_EQ(built.script_hashes.size(), 2u);
  // Hashes follow key order, so index 0 is index-Zz9.js ("abc") and index 1 is chunk.mjs.
  EXPECT_EQ(built.script_hashes[0], "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
  // 53 = 8 for "'sha256-" + 44 Base64 characters for 32 bytes + the closing quote.
  EXPECT_EQ(built.script_hashes[0].size(), 53u);
  EXPECT_EQ(built.script_hashes[1], script_hash_of(bytes_of("export {}")));

  const shell::EmbeddedAssetTable table = view_of(built);
  EXPECT_EQ(table.global_hashes.size(), 2u);
  // view_of fills only the global hashes.
  EXPECT_TRUE(table.html_hashes.empty());
  for (const BuiltAsset& asset : built.assets) {
    const auto decoded = shell::lookup_asset(table, asset.key);
    ASSERT_TRUE(decoded) << asset.key;
    // substr(1) drops the key's leading slash to get the path under the folder.
    EXPECT_EQ(*decoded, read_file(folder / asset.key.substr(1))) << asset.key;
    EXPECT_EQ(decoded->size(), asset.source_size);
  }
}

TEST_F(PageFolder, TheEmittedSourceNamesEveryKeyAndHash) {
  write("a\"b\\c?.js", "x");
  write("index.html", "<p>");
  const std::string source = emit_table_source(build_asset_table(folder));
  // cpp_literal writes '"' as \042, '\\' as \134 and '?' as \077, always as three octal digits.
  EXPECT_NE(source.find(R"("/a\042b\134c\077.js")"), std::string::npos) << "keys are escaped literals";
  EXPECT_NE(source.find("CspHash{CspHashKind::script, \"'sha256-"), std::string::npos);
  EXPECT_NE(source.find("EmbeddedAssetTable embedded_asset_table()"), std::string::npos);
}

TEST(PageFolderMissing, IsAnError) { EXPECT_THROW(build_asset_table("/nonexistent/qmd/dist"), std::runtime_error); }

// The table linked into the program holds, file for file and byte for byte, what the built page folder holds.
TEST(EmbeddedTable, RoundTripsEveryFileOfTheBuiltPage) {
  const shell::EmbeddedAssetTable table = app::embedded_asset_table();
  std::size_t files = 0, scripts = 0;
  for (const auto& item : fs::recursive_directory_iterator(QMD_DIST_DIR)) {
    if (!item.is_regular_file()) continue;
    ++files;
    // generic_string gives forward slashes, matching the builder's key form.
    const std::string key = "/" + fs::relative(item.path(), QMD_DIST_DIR).generic_string();
    const auto decoded = shell::lookup_asset(table, key);
    ASSERT_TRUE(decoded) << key;
    EXPECT_EQ(*decoded, read_file(item.path())) << key;
    EXPECT_EQ(window_bits_of(std::vector<std::uint8_t>(table.assets.find(key)->brotli.begin(),
                                                       table.assets.find(key)->brotli.end())),
              22)
        << key;
    if (key.ends_with(".js")) {
      ++scripts;
      const std::string hash = script_hash_of(*decoded);
      bool listed = false;
      // The script's hash only has to appear somewhere among the global hashes.
      for (const shell::CspHash& entry : table.global_hashes) listed = listed || (entry.source == hash);
      EXPECT_TRUE(listed) << key;
    }
  }
  // Equal counts mean the table holds no entry beyond the folder's files and scripts.
  EXPECT_EQ(table.assets.size(), files);
  EXPECT_EQ(table.global_hashes.size(), scripts);
  EXPECT_TRUE(table.html_hashes.empty());
  ASSERT_TRUE(table.assets.find("/index.html"));
}

// The built page's own files get their types: none of them trips a content check meant for another kind.
TEST(EmbeddedTable, ServesTheBuiltPageWithItsTypes) {
  const shell::EmbeddedAssetTable table = app::embedded_asset_table();
  const std::pair<std::string_view, std::string_view> by_suffix[] = {
      {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}, {".svg", "image/svg+xml"}};
  for (const shell::EmbeddedAsset& asset : table.assets) {
    shell::AssetResponse response{};
    shell::answer_asset_request(table, "quorvix://localhost",
                                {"GET", "quorvix://localhost" + std::string(asset.key), {}, {}},
                                [&](shell::AssetResponse r) { response = std::move(r); });
    EXPECT_EQ(response.status, 200) << asset.key;
    EXPECT_EQ(response.body, *shell::lookup_asset(table, asset.key)) << asset.key;
    // Only the listed suffixes get their type checked; other files need only status 200 and the
    // exact body.
    for (const auto& [suffix, type] : by_suffix) {
      if (asset.key.ends_with(suffix)) {
        EXPECT_EQ(response.content_type, type) << asset.key;
      }
    }
  }
}

}  // namespace
}  // namespace qmd::tools

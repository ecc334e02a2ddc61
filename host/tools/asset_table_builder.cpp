#include "asset_table_builder.hpp"

#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace qmd::tools {
namespace {

constexpr int BROTLI_QUALITY = 9;
constexpr int BROTLI_WINDOW_BITS = 22;

std::vector<std::uint8_t> read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool is_script(const std::string& key) { return key.ends_with(".js") || key.ends_with(".mjs"); }

// A C++ string literal for any bytes; octal escapes cannot run into a following character.
std::string cpp_literal(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (c >> 6)), static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7)), '\0'};
      out += digits;
    }
  }
  return out + "\"";
}

}  // namespace

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> bytes) {
  // The streaming encoder, unlike the one-shot call, declares the configured window even for empty input.
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!encoder || !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY, BROTLI_QUALITY) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, BROTLI_WINDOW_BITS) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT, static_cast<std::uint32_t>(bytes.size()))) {
    throw std::runtime_error("cannot set up the Brotli encoder");
  }
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64);
  const std::uint8_t* next_in = bytes.data();
  std::size_t available_in = bytes.size();
  std::uint8_t* next_out = out.data();
  std::size_t available_out = out.size();
  while (!BrotliEncoderIsFinished(encoder.get())) {
    if (available_out == 0) {
      const std::size_t used = out.size();
      out.resize(used * 2);
      next_out = out.data() + used;
      available_out = out.size() - used;
    }
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in, &next_in, &available_out,
                                     &next_out, nullptr)) {
      throw std::runtime_error("Brotli compression failed");
    }
  }
  out.resize(out.size() - available_out);
  return out;
}

std::string script_hash_of(std::span<const std::uint8_t> bytes) {
  std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
  g_checksum_update(checksum.get(), bytes.data(), static_cast<gssize>(bytes.size()));
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum.get(), digest, &digest_size);
  std::unique_ptr<gchar, decltype(&g_free)> base64(g_base64_encode(digest, digest_size), &g_free);
  return "'sha256-" + std::string(base64.get()) + "'";
}

BuiltAssetTable build_asset_table(const std::filesystem::path& page_folder) {
  if (!std::filesystem::is_directory(page_folder)) {
    throw std::runtime_error("the page folder " + page_folder.string() + " does not exist");
  }
  BuiltAssetTable table;
  for (const auto& item : std::filesystem::recursive_directory_iterator(page_folder)) {
    if (!item.is_regular_file()) continue;
    const std::filesystem::path relative = item.path().lexically_relative(page_folder);
    std::string key;
    for (const auto& segment : relative) key += "/" + segment.string();
    const std::vector<std::uint8_t> bytes = read_file(item.path());
    table.assets.push_back({key, brotli_compress(bytes), bytes.size()});
  }
  std::sort(table.assets.begin(), table.assets.end(),
            [](const BuiltAsset& a, const BuiltAsset& b) { return a.key < b.key; });
  for (const BuiltAsset& asset : table.assets) {
    if (!is_script(asset.key)) continue;
    table.script_hashes.push_back(script_hash_of(read_file(page_folder / asset.key.substr(1))));
  }
  return table;
}

std::string emit_table_source(const BuiltAssetTable& table) {
  std::string out =
      "// Generated from the built page by qmd_make_asset_table; do not edit.\n"
      "#include <cstdint>\n\n#include \"app/embedded_assets.hpp\"\n\nnamespace {\n";
  for (std::size_t i = 0; i < table.assets.size(); ++i) {
    out += "\nconstexpr std::uint8_t asset_" + std::to_string(i) + "[] = {";
    const auto& bytes = table.assets[i].brotli;
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      out += (j % 24 == 0) ? "\n  " : " ";
      out += std::to_string(bytes[j]) + ",";
    }
    out += "\n};\n";
  }
  out +=
      "\n}  // namespace\n\nnamespace qmd::app {\n\nusing shell::AssetMap;\nusing shell::CspHash;\nusing "
      "shell::CspHashKind;\nusing shell::EmbeddedAsset;\nusing shell::EmbeddedAssetTable;\n\nEmbeddedAssetTable "
      "embedded_asset_table() {\n";
  out += "  return EmbeddedAssetTable{\n      AssetMap({\n";
  for (std::size_t i = 0; i < table.assets.size(); ++i) {
    out += "          EmbeddedAsset{" + cpp_literal(table.assets[i].key) + ", asset_" + std::to_string(i) + "},\n";
  }
  out += "      }),\n      {\n";
  for (const std::string& hash : table.script_hashes) {
    out += "          CspHash{CspHashKind::script, " + cpp_literal(hash) + "},\n";
  }
  out += "      },\n      {},\n  };\n}\n\n}  // namespace qmd::app\n";
  return out;
}

shell::EmbeddedAssetTable view_of(const BuiltAssetTable& built) {
  std::vector<shell::EmbeddedAsset> assets;
  for (const BuiltAsset& asset : built.assets) assets.push_back({asset.key, asset.brotli});
  shell::EmbeddedAssetTable table{shell::AssetMap(std::move(assets)), {}, {}};
  for (const std::string& hash : built.script_hashes) table.global_hashes.push_back({shell::CspHashKind::script, hash});
  return table;
}

}  // namespace qmd::tools

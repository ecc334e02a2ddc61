/*
 * Serves the page's embedded files. AssetMap sorts the entries by key and removes duplicate keys
 * so find can binary-search them. lookup_asset decodes one entry's Brotli stream, and
 * resolve_asset turns a request path into asset keys and tries them in order with fallbacks.
 * answer_asset_request cuts the web view's address down to a path, resolves it, and turns a
 * failure or a thrown std::exception into a 500 answer, calling respond once.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

#include "shell/assets_text.hpp"

namespace qmd::shell {

AssetMap::AssetMap(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {
  // The sort is stable, so equal keys keep the order they were given in, and unique then keeps the
  // first of each run.
  std::stable_sort(assets_.begin(), assets_.end(),
                   [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key < b.key; });
  assets_.erase(std::unique(assets_.begin(), assets_.end(),
                            [](const EmbeddedAsset& a, const EmbeddedAsset& b) { return a.key == b.key; }),
                assets_.end());
}

const EmbeddedAsset* AssetMap::find(std::string_view key) const {
  // lower_bound only returns the first key that is not less than the one sought, so the equality
  // check below is what rejects a near miss.
  auto found = std::lower_bound(assets_.begin(), assets_.end(), key,
                                [](const EmbeddedAsset& asset, std::string_view k) { return asset.key < k; });
  if (found == assets_.end() || found->key != key) return nullptr;
  return &*found;
}

namespace {

// The decoder allocates through the program's own allocation, so that running out of memory there ends the process
// with its report as everywhere else instead of reaching an answer as a failure.
void* decoder_allocate(void*, std::size_t size) { return ::operator new(size); }
void decoder_free(void*, void* block) { ::operator delete(block); }

// Decodes one complete stream; a damaged or cut-off stream, or trailing bytes, give nothing.
std::optional<std::vector<std::uint8_t>> decode_brotli(std::span<const std::uint8_t> stream) {
  // The unique_ptr destroys the decoder on every return path out of the loop.
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(decoder_allocate, decoder_free, nullptr), &BrotliDecoderDestroyInstance);
  // The output starts at the input size or 64 bytes, whichever is larger, and doubles on each
  // NEEDS_MORE_OUTPUT; a 20-byte stream that expands to 200 bytes grows the buffer from 64 to 128
  // to 256.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 64));
  std::size_t produced = 0;
  const std::uint8_t* next_in = stream.data();
  std::size_t available_in = stream.size();
  for (;;) {
    std::uint8_t* next_out = out.data() + produced;
    std::size_t available_out = out.size() - produced;
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The decoder moves next_out forward, so the output produced so far is the buffer size minus
    // the room it left.
    produced = out.size() - available_out;
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Input left over after the end of the stream counts as trailing bytes and yields nothing.
        if (available_in != 0) return std::nullopt;
        out.resize(produced);
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        out.resize(out.size() * 2);
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream was cut short
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The path part of the address: query and fragment cut off, the origin removed. Addresses of any other
// origin give the empty path.
std::string_view request_path_of(std::string_view uri, std::string_view origin) {
  uri = uri.substr(0, uri.find_first_of("?#"));
  if (!uri.starts_with(origin)) return {};
  std::string_view rest = uri.substr(origin.size());
  if (!rest.empty() && rest.front() != '/') return {};  // e.g. "quorvix://localhost.evil/…"
  return rest;
}

}  // namespace

AssetResponse asset_failure_response(std::string_view origin, std::string_view text) {
  AssetResponse response{500, "Internal Server Error", {}, "text/plain", {}};
  response.headers = {{"Access-Control-Allow-Origin", std::string(origin)}, {"Content-Type", "text/plain"}};
  response.body.assign(text.begin(), text.end());
  return response;
}

std::optional<std::vector<std::uint8_t>> lookup_asset(const EmbeddedAssetTable& table, std::string_view key) {
  const EmbeddedAsset* asset = table.assets.find(key);
  if (asset == nullptr) return std::nullopt;
  return decode_brotli(asset->brotli);
}

std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // Using <= lets the last segment after the final separator be read; "./a\\b//c.js" gives
  // "/a/b/c.js", and an empty path gives "/".
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (!segment.empty() && segment != ".") {
      key += '/';
      key += segment;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

std::expected<AssetAnswer, Error> resolve_asset(const EmbeddedAssetTable& table, std::string_view request_path) {
  // One trailing slash is removed so that "docs/" still tries "docs.html" and "docs/index.html".
  if (request_path.ends_with('/')) request_path.remove_suffix(1);
  std::string decoded = utf8_lossy(percent_decode(request_path));
  std::string asset_path;
  if (decoded.empty()) {
    asset_path = "index.html";
  } else {
    asset_path = decoded.starts_with('/') ? decoded.substr(1) : decoded;
  }
  // "/guide" tries "/guide", "/guide.html", "/guide/index.html" and then "/index.html", while an
  // empty path starts from "index.html".
  const std::string candidates[] = {
      asset_key(asset_path),
      asset_key(asset_path + ".html"),
      asset_key(asset_path + "/index.html"),
      asset_key("index.html"),
  };
  for (const std::string& key : candidates) {
    auto bytes = lookup_asset(table, key);
    if (!bytes) continue;
    // The check is on the key that was found, so the document fallback's bytes also pass through
    // utf8_lossy.
    if (ends_with(key, ".html")) {
      const std::string text = utf8_lossy({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
      bytes->assign(text.begin(), text.end());
    }
    // The type is worked out from the requested path rather than the key that was found; "/guide"
    // served from "/guide.html" is typed by its content, and if that gives only "text/plain" the
    // dotless path falls back to "text/html".
    std::string content_type(content_type_of(*bytes, asset_path));
    return AssetAnswer{std::move(*bytes), std::move(content_type), std::nullopt};
  }
  return std::unexpected(Error{"asset not found: " + asset_path});
}

void answer_asset_request(const EmbeddedAssetTable& table, std::string_view origin, const AssetRequest& request,
                          const std::function<void(AssetResponse)>& respond) {
  AssetResponse response;
  try {
    // An address of another origin gives the empty path, which resolves to the document.
    auto resolved = resolve_asset(table, request_path_of(request.uri, origin));
    if (resolved) {
      response = AssetResponse{200, "OK", {}, resolved->content_type, std::move(resolved->bytes)};
      response.headers = {{"Access-Control-Allow-Origin", std::string(origin)},
                          {"Content-Type", resolved->content_type}};
    } else {
      response = asset_failure_response(origin, resolved.error().message);
    }
  } catch (const std::exception& failure) {
    response = asset_failure_response(origin, failure.what());
  }
  respond(std::move(response));
}

}  // namespace qmd::shell

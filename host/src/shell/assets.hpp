#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/error.hpp"

namespace qmd::shell {

// One file of the built page: its asset key ("/assets/index-….js") and its bytes as one complete Brotli
// stream. Both refer to constant data that outlives the table (the executable's, or a test's own).
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> brotli;
};

// Exact, case-sensitive map from asset key to asset. Read-only after construction, so any number of
// threads may look up at once without a lock.
class AssetMap {
 public:
  AssetMap() = default;
  explicit AssetMap(std::vector<EmbeddedAsset> assets);  // a key given twice keeps its first asset

  const EmbeddedAsset* find(std::string_view key) const;
  std::size_t size() const { return assets_.size(); }
  // In ascending byte order of the keys.
  auto begin() const { return assets_.begin(); }
  auto end() const { return assets_.end(); }

 private:
  std::vector<EmbeddedAsset> assets_;
};

enum class CspHashKind { script, style };

// A source entry a content security policy would list, e.g. 'sha256-<44 Base64 characters>'.
struct CspHash {
  CspHashKind kind;
  std::string source;
};

struct EmbeddedAssetTable {
  AssetMap assets;
  std::vector<CspHash> global_hashes;                                    // one per script file
  std::map<std::string, std::vector<CspHash>, std::less<>> html_hashes;  // inline scripts per document
};

// The decoded bytes under key, or nothing when the key is absent or its stream does not decode.
std::optional<std::vector<std::uint8_t>> lookup_asset(const EmbeddedAssetTable& table, std::string_view key);

// "/" + the path's segments (split at "/" and "\", empty and "." segments dropped) joined with "/".
std::string asset_key(std::string_view path);

struct AssetAnswer {
  std::vector<std::uint8_t> bytes;
  std::string content_type;
  std::optional<std::string> csp_header;  // always absent, so read by nothing: no policy is configured
};

// Resolves a request path (no origin, query or fragment) with the fallbacks: the path, path + ".html",
// path + "/index.html", then "index.html".
// An Error "asset not found: " + the asset path when nothing, not even the document, is there.
std::expected<AssetAnswer, Error> resolve_asset(const EmbeddedAssetTable& table, std::string_view request_path);

// The content type from the content (HTML, XML, shell script, common magic numbers), else from the suffix.
std::string_view content_type_of(std::span<const std::uint8_t> bytes, std::string_view asset_path);

struct AssetRequest {
  std::string method;
  std::string uri;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

struct AssetResponse {
  int status;
  std::string reason;
  std::vector<std::pair<std::string, std::string>> headers;  // Access-Control-Allow-Origin and Content-Type
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The failure answer: status 500, "text/plain", Access-Control-Allow-Origin with the origin, the text as its body.
AssetResponse asset_failure_response(std::string_view origin, std::string_view text);

// Answers one request of the web view from the table, through respond, exactly once. Only the request's
// address matters. Thread-safe and lock-free: the table is only read.
void answer_asset_request(const EmbeddedAssetTable& table, std::string_view origin, const AssetRequest& request,
                          const std::function<void(AssetResponse)>& respond);

}  // namespace qmd::shell

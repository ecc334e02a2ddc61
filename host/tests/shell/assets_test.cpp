/*
 * Exercises how embedded assets reach the web view. FixtureTable builds a table of plain files or
 * raw compressed streams, and the answer helper sends one request through answer_asset_request and
 * keeps its single response. The tests check how an address becomes a key, how a miss falls back
 * to the document, and when a missing document gives a 500. Alongside these run the lower-level
 * helpers the answers rest on: key normalisation, percent decoding, lossy UTF-8, exact lookup and
 * content-type choice.
 */
#include <gtest/gtest.h>

#include <thread>

#include "fixture_table.hpp"
#include "shell/assets.hpp"
#include "shell/assets_text.hpp"

namespace qmd::shell {
namespace {

using testing::bytes_of;
using testing::FixtureTable;
using testing::text_of;
using tools::brotli_compress;

// Only addresses that start with this origin are looked up, and every answer, including a 500,
// echoes it in Access-Control-Allow-Origin.
constexpr std::string_view PAGE_ORIGIN = "quorvix://localhost";

// The document that every miss ends at when the table holds it.
const std::string INDEX =
    "<!doctype html>\n<html lang=\"en\"><head><title>t</title></head><body><div id=\"root\"></div></body></html>\n";
const std::string BUNDLE = "var a=1;export{a};\n";
const std::string SHEET = ":root{color:#e52}\n";
const std::string FAVICON = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"46\"></svg>\n";
const std::string SPRITE = "<svg xmlns=\"http://www.w3.org/2000/svg\"><symbol id=\"a\"/></svg>\n";
const std::string ABOUT = "<p>about</p>";
const std::string GUIDE = "<div>guide</div>";

// One table for the page tests: the document, a bundle, a stylesheet, two SVGs and the targets of
// the .html and /index.html fallbacks.
FixtureTable page() {
  FixtureTable fixture;
  fixture.file("/index.html", INDEX)
      .file("/assets/index-Ab1.js", BUNDLE)
      .file("/assets/index-Cd2.css", SHEET)
      .file("/favicon.svg", FAVICON)
      .file("/icons.svg", SPRITE)
      .file("/about.html", ABOUT)
      .file("/guide/index.html", GUIDE);
  return fixture;
}

// Sends a request with no headers and the given method and body, and returns the response the
// callback received; a count other than exactly one call fails the calling test.
AssetResponse answer(const EmbeddedAssetTable& table, std::string uri, std::string method = "GET",
                     std::string body = {}) {
  int calls = 0;
  AssetResponse response{};
  answer_asset_request(table, PAGE_ORIGIN, AssetRequest{method, std::move(uri), {}, bytes_of(body)},
                       [&](AssetResponse r) {
                         ++calls;
                         response = std::move(r);
                       });
  EXPECT_EQ(calls, 1);
  return response;
}

// Returns the first header whose name matches exactly, case included, or nullopt when there is
// none.
std::optional<std::string> header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return std::nullopt;
}

struct RequestCase {
  std::string uri;
  std::string body;
  std::string content_type;
};

// Names each case by its address in test listings.
void PrintTo(const RequestCase& c, std::ostream* out) { *out << '"' << c.uri << '"'; }

class AssetRequests : public ::testing::TestWithParam<RequestCase> {};

// Each address is appended to the origin. A hit must be a 200 OK with the exact body, the same
// type in the field and in the Content-Type header, and only two headers.
TEST_P(AssetRequests, AnswerWithTheFileAndItsType) {
  const FixtureTable fixture = page();
  const EmbeddedAssetTable table = fixture.table();
  const RequestCase& c = GetParam();
  const AssetResponse response = answer(table, std::string(PAGE_ORIGIN) + c.uri);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.reason, "OK");
  EXPECT_EQ(text_of(response.body), c.body);
  EXPECT_EQ(response.content_type, c.content_type);
  EXPECT_EQ(header(response, "Content-Type"), c.content_type);
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), std::string(PAGE_ORIGIN));
  EXPECT_EQ(response.headers.size(), 2u) << "no policy, caching or range headers";
}

// The query and fragment are dropped. %61 decodes to a lower-case a and so still hits, but %41
// gives an upper-case A and misses because keys are case-sensitive. ".." is kept, so
// "/assets/../index.html" misses. A miss on an SVG path still gets the document's body with the
// SVG type.
INSTANTIATE_TEST_SUITE_P(
    Page, AssetRequests,
    ::testing::Values(
        RequestCase{"/", INDEX, "text/html"}, RequestCase{"", INDEX, "text/html"},
        RequestCase{"/index.html?tab=1#top", INDEX, "text/html"}, RequestCase{"?only=query", INDEX, "text/html"},
        RequestCase{"/assets/index-Ab1.js", BUNDLE, "text/javascript"},
        RequestCase{"/assets/index-Cd2.css", SHEET, "text/css"}, RequestCase{"/favicon.svg", FAVICON, "image/svg+xml"},
        RequestCase{"/icons.svg", SPRITE, "image/svg+xml"},
        // Other spellings of the bundle's path.
        RequestCase{"//assets//index-Ab1.js", BUNDLE, "text/javascript"},
        RequestCase{"/assets\\index-Ab1.js", BUNDLE, "text/javascript"},
        RequestCase{"/./assets/./index-Ab1.js", BUNDLE, "text/javascript"},
        RequestCase{"/%61ssets/index-Ab1.js", BUNDLE, "text/javascript"},
        RequestCase{"/assets/index-Ab1.js/", BUNDLE, "text/javascript"},
        // The .html and /index.html fallbacks; the asked-for path decides the type.
        RequestCase{"/about", ABOUT, "text/html"}, RequestCase{"/guide/", GUIDE, "text/html"},
        // Misses end at the document.
        RequestCase{"/products", INDEX, "text/html"}, RequestCase{"/assets/", INDEX, "text/html"},
        RequestCase{"/INDEX.HTML", INDEX, "text/html"}, RequestCase{"/%41ssets/index-Ab1.js", INDEX, "text/html"},
        RequestCase{"/assets/../index.html", INDEX, "text/html"}, RequestCase{"/%ZZ+", INDEX, "text/html"},
        RequestCase{"/missing.js", INDEX, "text/html"}, RequestCase{"/missing.svg", INDEX, "image/svg+xml"}));

// None of these is the origin followed by a path: another scheme, a host that only begins with the
// origin's text, or a bare path. Each gets the document rather than the asset it names.
TEST(AssetRequestsFromElsewhere, AddressesOfAnotherOriginGetTheDocument) {
  const FixtureTable fixture = page();
  const EmbeddedAssetTable table = fixture.table();
  for (const std::string uri :
       {"https://example.com/assets/index-Ab1.js", "quorvix://localhost.evil/favicon.svg", "/assets/index-Ab1.js"}) {
    const AssetResponse response = answer(table, uri);
    EXPECT_EQ(text_of(response.body), INDEX) << uri;
    EXPECT_EQ(response.content_type, "text/html") << uri;
  }
}

// The method and the body are ignored, for a hit and for a miss alike: status, headers and body
// all match the GET answer.
TEST(AssetRequestsByMethod, EveryMethodAndBodyGetsTheAnswerOfAGet) {
  const FixtureTable fixture = page();
  const EmbeddedAssetTable table = fixture.table();
  for (const std::string path : {"/assets/index-Ab1.js", "/nowhere"}) {
    const std::string uri = std::string(PAGE_ORIGIN) + path;
    const AssetResponse get = answer(table, uri);
    for (const std::string method : {"POST", "PUT", "DELETE", "OPTIONS", "HEAD"}) {
      const AssetResponse other = answer(table, uri, method, "{\"a\":1}");
      EXPECT_EQ(other.status, get.status) << method;
      EXPECT_EQ(other.headers, get.headers) << method;
      EXPECT_EQ(other.body, get.body) << method;
    }
  }
}

struct FailureCase {
  std::string uri;
  std::string body;
};

// Without /index.html a miss cannot fall back. The text names the decoded path without its query,
// its fragment and one leading slash, not the normalised key: "//twice" reports "/twice", "/" and
// "" report index.html, and the undecodable %FF shows as the replacement sequence.
TEST(AssetFailures, ATableWithoutTheDocumentAnswers500WithThePath) {
  FixtureTable fixture;
  fixture.file("/assets/index-Ab1.js", BUNDLE);
  const EmbeddedAssetTable table = fixture.table();
  const FailureCase cases[] = {
      {"/nothing/here", "asset not found: nothing/here"},
      {"/", "asset not found: index.html"},
      {"", "asset not found: index.html"},
      {"/caf%C3%A9?x#y", "asset not found: caf\xC3\xA9"},
      {"/%FF", "asset not found: \xEF\xBF\xBD"},
      {"//twice", "asset not found: /twice"},
  };
  for (const FailureCase& c : cases) {
    const AssetResponse response = answer(table, std::string(PAGE_ORIGIN) + c.uri);
    EXPECT_EQ(response.status, 500) << c.uri;
    EXPECT_EQ(response.reason, "Internal Server Error");
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(header(response, "Content-Type"), "text/plain");
    EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), std::string(PAGE_ORIGIN));
    EXPECT_EQ(text_of(response.body), c.body);
  }
  // What the table does hold is still served.
  EXPECT_EQ(text_of(answer(table, std::string(PAGE_ORIGIN) + "/assets/index-Ab1.js").body), BUNDLE);
}

// A stream that fails to decode is treated as absent: lookup_asset gives nothing and the request
// falls back to the document.
TEST(AssetFailures, ADamagedStreamCountsAsAMiss) {
  const std::vector<std::uint8_t> whole = brotli_compress(bytes_of(std::string(4000, 'x') + BUNDLE));
  // Keeps the first half of the compressed bytes; for a stream of N bytes, N/2 remain.
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
  std::vector<std::uint8_t> trailing = whole;
  // A complete stream followed by a single extra zero byte must still be rejected.
  trailing.push_back(0);
  std::vector<std::uint8_t> garbage = bytes_of("this is not brotli at all");

  FixtureTable fixture;
  fixture.file("/index.html", INDEX)
      .stream("/cut.js", cut)
      .stream("/trailing.js", trailing)
      .stream("/garbage.js", garbage);
  const EmbeddedAssetTable table = fixture.table();
  for (const std::string key : {"/cut.js", "/trailing.js", "/garbage.js"}) {
    EXPECT_FALSE(lookup_asset(table, key)) << key;
    const AssetResponse response = answer(table, std::string(PAGE_ORIGIN) + key);
    EXPECT_EQ(text_of(response.body), INDEX) << key;
    EXPECT_EQ(response.content_type, "text/html") << key;
  }

  // When the document itself is the damaged stream, the fallback fails as well and the answer is
  // the 500 for index.html.
  FixtureTable broken_document;
  broken_document.stream("/index.html", cut);
  const AssetResponse response = answer(broken_document.table(), std::string(PAGE_ORIGIN) + "/");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(text_of(response.body), "asset not found: index.html");
}

// Lookup takes the key as given and does no normalising. An empty file is present as an empty
// vector, not as nullopt.
TEST(AssetLookup, KeysMatchExactlyAndDecodeToFreshBuffers) {
  const std::string large(3 * 1024 * 1024, 'q');  // far beyond the stored size: the buffer must grow
  FixtureTable fixture;
  fixture.file("/big.js", large).file("/empty.txt", "").file("/Case.js", "upper");
  const EmbeddedAssetTable table = fixture.table();
  EXPECT_EQ(text_of(*lookup_asset(table, "/big.js")), large);
  EXPECT_EQ(lookup_asset(table, "/empty.txt"), std::vector<std::uint8_t>{});
  EXPECT_EQ(text_of(*lookup_asset(table, "/Case.js")), "upper");
  // A different case, a missing or extra slash, a prefix of a key and the empty key all miss.
  for (const std::string key : {"/case.js", "Case.js", "/Case.js/", "/big.j", ""}) {
    EXPECT_FALSE(lookup_asset(table, key)) << key;
  }
}

// Documents go through utf8_lossy: the lone FF byte and the C3 with no continuation each become
// one replacement, while the valid two-byte sequence stays. A script's bytes are served unchanged.
TEST(AssetHtml, InvalidUtf8InADocumentIsReplaced) {
  FixtureTable fixture;
  fixture.file("/index.html", "<p>caf\xC3\xA9 \xFF\xC3</p>").file("/raw.js", "x=\"\xFF\"");
  const EmbeddedAssetTable table = fixture.table();
  EXPECT_EQ(text_of(answer(table, std::string(PAGE_ORIGIN) + "/").body), "<p>caf\xC3\xA9 \xEF\xBF\xBD\xEF\xBF\xBD</p>");
  EXPECT_EQ(text_of(answer(table, std::string(PAGE_ORIGIN) + "/raw.js").body), "x=\"\xFF\"")
      << "only documents are re-encoded";
}

// There are 8 threads of 200 requests each, alternating bundle and stylesheet by the parity of i +
// t. Each thread counts into its own slot of wrong, and the vector is read only after every join.
TEST(AssetConcurrency, ManyThreadsAnswerFromOneTableAtOnce) {
  const FixtureTable fixture = page();
  const EmbeddedAssetTable table = fixture.table();
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const bool bundle = (i + t) % 2 == 0;
        const AssetResponse response =
            answer(table, std::string(PAGE_ORIGIN) + (bundle ? "/assets/index-Ab1.js" : "/assets/index-Cd2.css"));
        if (text_of(response.body) != (bundle ? BUNDLE : SHEET)) ++wrong[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// asset_key adds a leading slash, turns backslashes into slashes, drops empty and "." segments and
// a trailing slash, and leaves ".." and other dotted names as they are; a drive letter stays an
// ordinary segment.
TEST(AssetKey, SegmentsAreNormalisedButDotDotStays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"/", "/"},
      {"//\\", "/"},
      {"index.html", "/index.html"},
      {"/assets//index.js", "/assets/index.js"},
      {"assets\\index.js", "/assets/index.js"},
      {"./assets/./index.js/", "/assets/index.js"},
      {"../assets/..", "/../assets/.."},
      {".hidden/..x", "/.hidden/..x"},
      {"C:\\assets\\index.js", "/C:/assets/index.js"},
  };
  for (const auto& [path, key] : cases) EXPECT_EQ(asset_key(path), key) << path;
}

// Only % followed by two hex digits of either case is decoded. A short or non-hex sequence is kept
// literally and + stays +, so in "%%41" the first % is kept and %41 becomes A.
TEST(PercentDecode, OnlyTwoHexDigitsAreDecoded) {
  const std::pair<std::string, std::string> cases[] = {
      {"%61%2F%2f", "a//"}, {"%", "%"}, {"%4", "%4"}, {"%G1", "%G1"}, {"a+b", "a+b"}, {"%%41", "%A"}, {"100%", "100%"},
  };
  for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
}

// R is the three-byte replacement sequence. The cut-off four-byte sequence is one maximal invalid
// prefix, so it becomes one R. In the overlong, surrogate and out-of-range cases the second byte
// is already invalid, so each byte gets its own R. "(" after a lone C3 survives.
TEST(Utf8Lossy, EachMaximalInvalidSequenceBecomesOneReplacement) {
  const std::string R = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"\xC3", R},
      {"\xF0\x9F\x98", R},          // a cut-off four-byte sequence
      {"\xE0\x80\x80", R + R + R},  // overlong
      {"\xED\xA0\x80", R + R + R},  // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},
      {"a\xC3(b", "a" + R + "(b"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(utf8_lossy(bytes), text);
}

struct TypeCase {
  std::string content;
  std::string path;
  std::string type;
};

// A path ending in .svg is typed without looking at the content. Otherwise the signatures and text
// checks win, after leading whitespace or a byte-order mark. Only then comes the exact,
// case-sensitive suffix table, and an unknown suffix, "a.png" without a PNG signature and "a.JS"
// included, gives text/html.
TEST(ContentType, ContentChecksFirstThenTheSuffix) {
  // "<a " counts as HTML but "<abbr>" and an unterminated "<html" do not. A bare "#!" is not a
  // shell script. A path with no dot such as "js" is still matched against the table.
  const TypeCase cases[] = {
      // The page's own kinds.
      {INDEX, "index.html", "text/html"},
      {BUNDLE, "assets/index-Ab1.js", "text/javascript"},
      {SHEET, "assets/index-Cd2.css", "text/css"},
      {FAVICON, "favicon.svg", "image/svg+xml"},
      // Text checks win over the suffix.
      {" \t\r\n<!DOCTYPE HTML>", "page.js", "text/html"},
      {"<a href=\"x\">", "x.css", "text/html"},
      {"<!-- note -->", "x.txt", "text/html"},
      {"<abbr>", "x.css", "text/css"},
      {"<html", "x.css", "text/css"},
      {"<?XML version=\"1.0\"?>", "x.js", "text/xml"},
      {"\xEF\xBB\xBF <?xml version=\"1.0\"?>", "x.js", "text/xml"},
      {"#!/bin/sh\n", "run", "text/x-shellscript"},
      {"#!", "x.js", "text/javascript"},
      {"\x89PNG\r\n\x1A\n....", "logo.bin", "image/png"},
      {"%PDF-1.7", "x.txt", "application/pdf"},
      {"GIF89a", "x", "image/gif"},
      {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "x.js", "image/webp"},
      {std::string("\0\0\0\x18"
                   "ftypisom",
                   12),
       "x", "video/mp4"},
      {"wOF2....", "f", "font/woff2"},
      // SVG paths are never examined.
      {INDEX, "missing.svg", "image/svg+xml"},
      {"\x89PNG\r\n\x1A\n", "x.svg", "image/svg+xml"},
      // The suffix table, exactly and case-sensitively.
      {"x", "a.bin", "application/octet-stream"},
      {"x", "a.less", "text/css"},
      {"x", "a.sass", "text/css"},
      {"x", "a.styl", "text/css"},
      {"x", "a.csv", "text/csv"},
      {"x", "a.html", "text/html"},
      {"x", "a.ico", "image/vnd.microsoft.icon"},
      {"x", "a.mjs", "text/javascript"},
      {"x", "a.json", "application/json"},
      {"x", "a.jsonld", "application/ld+json"},
      {"x", "a.mp4", "video/mp4"},
      {"x", "a.rtf", "application/rtf"},
      {"x", "a.txt", "text/plain"},
      {"x", "a.htm", "text/html"},
      {"x", "a.png", "text/html"},
      {"x", "a.JS", "text/html"},
      {"x", "products", "text/html"},
      {"x", "js", "text/javascript"},
      {"x", "v1.2/readme", "text/html"},
  };
  for (const TypeCase& c : cases) {
    // The message names both the path and the content so that a failing case can be found.
    EXPECT_EQ(content_type_of(bytes_of(c.content), c.path), c.type) << c.path << " / " << c.content;
  }
}

}  // namespace
}  // namespace qmd::shell

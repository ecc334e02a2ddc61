/*
 * Checks the application context that build_app_context makes from an embedded asset table. It
 * covers the window, identity, security, build and bundle settings, the parsed package version,
 * the built-in window icon, and how the asset table is moved into the context. It also checks the
 * semantic-version and URL parsers that the constants pass through. A failed required parse must
 * end the process with exit status 101. Most tests share one context made lazily by context(), so
 * they all read the same object.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/context.hpp"
#include "fixture_table.hpp"
#include "shell/panic.hpp"

namespace qmd::app {
namespace {

// Builds the context once, on the first call, from a table holding only /index.html. The
// function-local static means every later test reads that same object, and the references it hands
// out stay valid for the whole run.
const AppContext& context() {
  static const AppContext instance = build_app_context(testing::FixtureTable().file("/index.html", "<p>").table());
  return instance;
}

TEST(AppContextWindow, OneMainWindowAsConfigured) {
  const auto& windows = context().settings.app.windows;
  ASSERT_EQ(windows.size(), 1u);
  const WindowSettings& main = windows.front();
  // window(label) must return the address of the entry inside settings' own vector, so the
  // comparison is by pointer. An unknown label gives nullptr rather than some other window.
  EXPECT_EQ(context().window("main"), &main);
  EXPECT_EQ(context().window("other"), nullptr);
  EXPECT_EQ(main.label, "main");
  EXPECT_TRUE(main.create);
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Zarvelle 商家本地商品库");
  EXPECT_EQ(main.width, 1280);
  EXPECT_EQ(main.height, 820);
  EXPECT_EQ(main.min_width, 980);
  EXPECT_EQ(main.min_height, 700);
  // Each field here converts to bool, so one EXPECT_FALSE over || fails as soon as any of them is
  // set or true.
  EXPECT_FALSE(main.max_width || main.max_height || main.prevent_overflow);
  EXPECT_TRUE(main.resizable && main.maximizable && main.minimizable && main.closable);
  EXPECT_TRUE(main.visible && main.decorations && main.focus && main.focusable && main.shadow);
  EXPECT_TRUE(main.drag_drop_enabled);
  EXPECT_TRUE(main.general_autofill);
  EXPECT_FALSE(main.center || main.x || main.y || main.fullscreen || main.maximized || main.transparent);
  EXPECT_FALSE(main.always_on_top || main.always_on_bottom || main.visible_on_all_workspaces || main.skip_taskbar);
  EXPECT_FALSE(main.content_protected || main.incognito || main.use_https_scheme || main.javascript_disabled);
  EXPECT_FALSE(main.zoom_hotkeys_enabled || main.browser_extensions_enabled);
  EXPECT_FALSE(main.devtools || main.user_agent || main.theme || main.data_directory || main.proxy_url ||
               main.background_color || main.background_throttling || main.additional_browser_args ||
               main.window_classname || main.window_effects || main.parent);
}

TEST(AppContextSettings, IdentitySecurityBuildAndPackaging) {
  const AppSettings& settings = context().settings;
  EXPECT_EQ(settings.product_name, "Quorvix Merchant Desktop");
  // The expected value comes from the build's QMD_PROJECT_VERSION macro, so the test follows the
  // project version instead of a fixed string.
  EXPECT_EQ(settings.version, QMD_PROJECT_VERSION);
  EXPECT_EQ(settings.identifier, "app.quorvix.merchant");
  EXPECT_FALSE(settings.main_binary_name || settings.schema);
  EXPECT_TRUE(settings.plugins.empty());
  EXPECT_FALSE(settings.app.tray_icon);
  EXPECT_FALSE(settings.app.flags.with_global_script_object);

  const SecuritySettings& security = settings.app.security;
  EXPECT_FALSE(security.csp);
  EXPECT_FALSE(security.dev_csp);
  EXPECT_FALSE(security.headers);
  EXPECT_FALSE(security.asset_protocol.enable);
  EXPECT_TRUE(security.asset_protocol.scope.empty());
  EXPECT_EQ(security.pattern, BridgePattern::brownfield);
  EXPECT_TRUE(security.capabilities.empty());
  // settings.capabilities is empty, yet the authority holds 94 allowed commands. The permissions
  // must therefore reach the context already resolved, not through the settings list.
  EXPECT_EQ(context().authority.resolved().allowed_commands.size(), 94u) << "the capability arrives resolved";

  ASSERT_TRUE(settings.build.dev_url);
  // text() gives the normal form, which keeps the trailing slash; the port is read back separately
  // as a number.
  EXPECT_EQ(settings.build.dev_url->text(), "http://localhost:1420/");
  EXPECT_EQ(settings.build.dev_url->port, 1420);
  EXPECT_EQ(settings.build.frontend_dist, "../dist");

  EXPECT_TRUE(settings.bundle.active);
  // get_if returns nullptr when the variant holds the other alternative, so the ASSERT below stops
  // the test before mode is dereferenced.
  const auto* mode = std::get_if<DownloadBootstrapper>(&settings.bundle.windows.webview_install_mode);
  ASSERT_NE(mode, nullptr) << "not the fixed-runtime mode: the host sets no runtime folder";
  EXPECT_TRUE(mode->silent);
}

TEST(AppContextPackage, VersionIsParsed) {
  const PackageInformation& package = context().package;
  EXPECT_EQ(package.name, "Quorvix Merchant Desktop");
  // The expected version is built from the three numeric macros with empty pre-release and build
  // parts. It matches only if the project version carries neither.
  EXPECT_EQ(package.version,
            (SemanticVersion{QMD_PROJECT_VERSION_MAJOR, QMD_PROJECT_VERSION_MINOR, QMD_PROJECT_VERSION_PATCH, "", ""}));
  EXPECT_EQ(package.authors, "Quorvix Union");
  EXPECT_EQ(package.description, "Quorvix Union supplier product manager");
  EXPECT_EQ(package.crate_name, "quorvix_merchant_desktop");
  // No app icon is set, even though a default window icon is present, as the next test shows.
  EXPECT_FALSE(context().app_icon);
  EXPECT_TRUE(context().plugin_scripts.empty());
}

TEST(AppContextIcon, SixteenBySixteenOpaqueRedTile) {
  ASSERT_TRUE(context().default_window_icon);
  const WindowIcon& icon = *context().default_window_icon;
  EXPECT_EQ(icon.width, 16u);
  EXPECT_EQ(icon.height, 16u);
  // 16 × 16 pixels × 4 bytes (RGBA) = 1024 bytes.
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Equal data pointers show that the icon refers to the array returned by window_icon_rgba()
  // rather than holding its own copy.
  EXPECT_EQ(icon.rgba.data(), window_icon_rgba().data()) << "constant data, not a copy";
  const auto pixel = [&](int row, int column) {  // counted from 1, as the picture is described
    // Byte offset of a pixel. For row 2, column 3 it is ((1 × 16) + 2) × 4 = 72, and the three
    // bytes after it are green, blue and alpha.
    const std::size_t at = static_cast<std::size_t>(((row - 1) * 16 + (column - 1)) * 4);
    return std::vector<int>{icon.rgba[at], icon.rgba[at + 1], icon.rgba[at + 2], icon.rgba[at + 3]};
  };
  EXPECT_EQ(pixel(1, 1), (std::vector<int>{234, 39, 45, 255}));
  // Every fourth byte from index 3 is an alpha value, and all 256 of them must be 255, so no pixel
  // is see-through.
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) EXPECT_EQ(icon.rgba[i], 255) << i;
  // The yellow band: rows 4 and 5, columns 4 to 13, and nothing beside it.
  EXPECT_EQ(pixel(4, 4), pixel(5, 13));
  // Each comparison steps one pixel past an edge of the band: left, then right, then below. A
  // wider or taller band would fail one of them.
  EXPECT_NE(pixel(4, 4), pixel(4, 3));
  EXPECT_NE(pixel(4, 13), pixel(4, 14));
  EXPECT_NE(pixel(4, 4), pixel(6, 4));
  // The mark in the middle, the border line inside the edge, the red field between them.
  EXPECT_EQ(pixel(8, 8), pixel(11, 9));
  EXPECT_NE(pixel(8, 8), pixel(7, 8));
  EXPECT_NE(pixel(8, 8), pixel(12, 8));
  // The border line is checked at two points mirrored across the diagonal. It must differ from the
  // corner, while row 3, column 3 is back to the corner's colour.
  EXPECT_EQ(pixel(2, 8), pixel(8, 2));
  EXPECT_NE(pixel(2, 8), pixel(1, 1));
  EXPECT_EQ(pixel(3, 3), pixel(1, 1));
}

TEST(AppContextAssets, TheTableIsMovedNotCopied) {
  const testing::FixtureTable fixture = testing::FixtureTable().file("/index.html", "<p>doc</p>");
  shell::EmbeddedAssetTable table = fixture.table();
  // The address of the compressed bytes is taken before the move. After building, the context's
  // entry must point at the same buffer.
  const std::uint8_t* stream = table.assets.find("/index.html")->brotli.data();
  const AppContext built = build_app_context(std::move(table));
  ASSERT_NE(built.assets, nullptr);
  ASSERT_NE(built.assets->assets.find("/index.html"), nullptr);
  EXPECT_EQ(built.assets->assets.find("/index.html")->brotli.data(), stream);
  // Reading the entry back through lookup_asset and text_of must give the original text, so the
  // moved bytes are still usable.
  EXPECT_EQ(testing::text_of(*shell::lookup_asset(*built.assets, "/index.html")), "<p>doc</p>");
}

TEST(ConstantParses, SemanticVersions) {
  // Accepted forms have exactly three numbers, with optional -pre-release and +build parts.
  // Rejected forms are two numbers, a leading zero, an empty pre-release, an empty identifier
  // between dots, a trailing space, a leading v, and empty text.
  const std::pair<std::string, std::optional<SemanticVersion>> cases[] = {
      {"0.1.0", SemanticVersion{0, 1, 0, "", ""}},
      {"10.20.30-rc.1+build.5", SemanticVersion{10, 20, 30, "rc.1", "build.5"}},
      {"1.2.3+meta", SemanticVersion{1, 2, 3, "", "meta"}},
      {"0.1", std::nullopt},
      {"01.1.0", std::nullopt},
      {"1.2.3-", std::nullopt},
      {"1.2.3-a..b", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"v1.2.3", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto parsed = parse_semantic_version(text);
    if (expected) {
      // ASSERT stops this case before value() is called on a failed parse.
      ASSERT_TRUE(parsed.has_value()) << text;
      EXPECT_EQ(parsed.value(), *expected) << text;
    } else {
      EXPECT_FALSE(parsed.has_value()) << text;
    }
  }
}

TEST(ConstantParses, Urls) {
  // Each pair is an input and its normal text. A bare host gains a trailing slash, while paths and
  // ports are kept as given.
  const std::pair<std::string, std::string> good[] = {
      {"http://localhost:1420/", "http://localhost:1420/"},
      {"https://example.com", "https://example.com/"},
      {"http://127.0.0.1:8080/a/b", "http://127.0.0.1:8080/a/b"},
  };
  for (const auto& [text, normal] : good) {
    const auto parsed = parse_url(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed.value().text(), normal);
  }
  // Rejected inputs: no scheme, an empty host, a port beyond 65535, a port that is not a number,
  // and a scheme-relative form.
  for (const std::string bad : {"localhost:1420", "http://:1420/", "http://host:99999/", "http://host:x/", "//host/"}) {
    EXPECT_FALSE(parse_url(bad).has_value()) << bad;
  }
}

// A constant that fails to parse ends start-up with the fatal-failure report and exit status 101.
TEST(ConstantParsesDeathTest, AFailedRequiredParseEndsWith101) {
  // The threadsafe style re-runs the test binary in the child instead of forking the current
  // state, which matters once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // exit_status_of runs the lambda and turns the panic from required() into 101, and std::exit
  // passes that status on to EXPECT_EXIT. The report must name the main thread and this file as
  // the panic site, followed by the parse error text.
  EXPECT_EXIT(std::exit(shell::exit_status_of([] { shell::required(parse_semantic_version("0.1")); })),
              ::testing::ExitedWithCode(101),
              "^\nthread 'main' \\([0-9]+\\) panicked at tests/app/context_test.cpp:[0-9]+:[0-9]+:\n"
              "bad access to std::expected without expected value: Error\\(\"expected a dot before the patch number "
              "in version 0.1\"\\)\n");
  EXPECT_EXIT(std::exit(shell::exit_status_of([] { shell::required(parse_url("localhost:1420")); })),
              ::testing::ExitedWithCode(101), "without expected value: RelativeUrlWithoutBase\n");
  // An empty table still builds a context, so the same wrapper exits with 0. The empty pattern
  // places no demand on stderr; the status alone shows that 101 comes only from a failed parse.
  EXPECT_EXIT(std::exit(shell::exit_status_of([] { build_app_context({}); })), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qmd::app

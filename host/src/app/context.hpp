#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_authority.hpp"
#include "shell/assets.hpp"
#include "shell/error.hpp"

namespace qmd::app {

struct Color {
  std::uint8_t red, green, blue, alpha;
};

enum class Theme { light, dark };
enum class BackgroundThrottling { disabled, suspend, throttle };

// Every setting of a window the shell honours, in record order. Sizes are logical pixels.
struct WindowSettings {
  std::string label;
  bool create;      // created at start-up
  std::string url;  // start page: a path inside the page's own assets
  std::optional<std::string> user_agent;
  bool drag_drop_enabled;  // file drops are taken by the shell, not the page
  bool center;
  std::optional<double> x;
  std::optional<double> y;
  double width;
  double height;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<bool> prevent_overflow;  // kept inside the monitor's work area
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  std::string title;
  bool fullscreen;
  bool focus;  // takes the focus when shown
  bool focusable;
  bool transparent;
  bool maximized;
  bool visible;
  bool decorations;
  bool always_on_bottom;
  bool always_on_top;
  bool visible_on_all_workspaces;
  bool content_protected;
  bool skip_taskbar;
  std::optional<std::string> window_classname;
  std::optional<Theme> theme;
  std::optional<std::string> additional_browser_args;
  bool shadow;
  std::optional<std::vector<std::string>> window_effects;
  bool incognito;
  std::optional<std::string> parent;
  std::optional<std::string> proxy_url;
  bool zoom_hotkeys_enabled;
  bool browser_extensions_enabled;
  bool use_https_scheme;
  std::optional<bool> devtools;  // absent: the shell's default
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled;
  std::optional<std::string> data_directory;
  bool general_autofill;
};

struct AssetProtocolSettings {
  bool enable;
  std::vector<std::string> scope;
};

enum class BridgePattern { brownfield, isolation };

struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype;
  bool dangerous_disable_asset_csp_modification;
  AssetProtocolSettings asset_protocol;
  BridgePattern pattern;                  // brownfield: the page reaches the shell directly
  std::vector<std::string> capabilities;  // the capability arrives as resolved permissions instead
  std::optional<std::vector<std::pair<std::string, std::string>>> headers;
};

struct AppFlags {
  bool macos_private_api;
  bool enable_gtk_app_id;
  bool with_global_script_object;  // the shell's script interface object is not published to the page
};

struct ApplicationSettings {
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  std::optional<std::string> tray_icon;
  AppFlags flags;
};

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  std::string text() const;
};

// "scheme://host[:port][/path]"; rejects what is not of that form.
std::expected<Url, shell::Error> parse_url(std::string_view text);

struct BuildSettings {
  std::optional<Url> dev_url;
  std::optional<std::string> frontend_dist;  // relative to host/
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::optional<std::vector<std::string>> features;
  bool remove_unused_commands;
  std::vector<std::string> additional_watch_folders;
};

struct SkipInstall {};
struct DownloadBootstrapper {
  bool silent;
};
struct EmbedBootstrapper {
  bool silent;
};
struct OfflineInstaller {
  bool silent;
};
struct FixedRuntime {
  std::string path;  // relative to the executable's folder
};
using WebviewInstallMode =
    std::variant<SkipInstall, DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime>;

struct WindowsBundleSettings {
  WebviewInstallMode webview_install_mode;
};

enum class BundleTargets { all };

struct BundleSettings {
  bool active;
  BundleTargets targets;
  std::vector<std::string> icon;
  std::optional<std::vector<std::string>> resources;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> license;
  std::optional<std::string> category;
  std::optional<std::vector<std::string>> file_associations;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::vector<std::string>> external_bin;
  WindowsBundleSettings windows;
};

struct AppSettings {
  std::optional<std::string> schema;
  std::string product_name;
  std::optional<std::string> main_binary_name;
  std::string version;
  std::string identifier;
  ApplicationSettings app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> plugins;
};

struct SemanticVersion {
  std::uint64_t major;
  std::uint64_t minor;
  std::uint64_t patch;
  std::string pre;    // empty: no pre-release
  std::string build;  // empty: no build metadata
  bool operator==(const SemanticVersion&) const = default;
};

// "MAJOR.MINOR.PATCH[-pre][+build]" without leading zeros.
std::expected<SemanticVersion, shell::Error> parse_semantic_version(std::string_view text);

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string_view authors;
  std::string_view description;
  std::string_view crate_name;
};

// 16 by 16 straight RGBA, rows top to bottom; refers to constant data.
struct WindowIcon {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width;
  std::uint32_t height;
};

// The default window icon's pixels (1,024 bytes) and the same picture scaled to size (a multiple of 16).
std::span<const std::uint8_t> window_icon_rgba();
std::vector<std::uint8_t> window_icon_rgba_at(std::uint32_t size);

struct AppContext {
  AppSettings settings;
  PackageInformation package;
  // Absent, and read by nothing: the window takes default_window_icon.
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<WindowIcon> default_window_icon;
  shell::AccessAuthority authority;
  std::unique_ptr<const shell::EmbeddedAssetTable> assets;
  std::vector<std::string> plugin_scripts;  // none, and read by nothing: plugins bring their scripts to the shell

  // The settings of the window with this label ("main").
  const WindowSettings* window(std::string_view label) const;
};

// Builds the whole context from constants; the table is moved into a heap object of the context's own.
// A constant that fails to parse is a fatal failure (panic).
AppContext build_app_context(shell::EmbeddedAssetTable table);

}  // namespace qmd::app

/*
 * Assembles the application's runtime context from compiled-in constants: one main window,
 * security, build and bundle settings, package data, the default icon, the permission authority
 * and the embedded asset table. build_app_context calls a helper for each settings block, parses
 * the version, the development URL and the compiled-in capability, and resolves the capability's
 * permissions against the shell's manifests before handing both to the access authority. A
 * constant that does not parse stops the program through shell::required instead of returning an
 * error.
 */
#include "app/context.hpp"

#include "app/capability.hpp"
#include "app/identity.hpp"
#include "shell/panic.hpp"
#include "shell/permissions.hpp"

namespace qmd::app {
namespace {

constexpr std::string_view DEV_URL = "http://localhost:1420/";

// The default size of 1280 by 820 is the same as the bare window the start-up benchmark compares
// against, so changing it here alters that comparison.
WindowSettings main_window() {
  return WindowSettings{
      .label = "main",
      .create = true,
      .url = "index.html",
      .user_agent = std::nullopt,
      .drag_drop_enabled = true,
      .center = false,
      .x = std::nullopt,
      .y = std::nullopt,
      .width = 1280,
      .height = 820,
      .min_width = 980,
      .min_height = 700,
      .max_width = std::nullopt,
      .max_height = std::nullopt,
      .prevent_overflow = std::nullopt,
      .resizable = true,
      .maximizable = true,
      .minimizable = true,
      .closable = true,
      .title = "Zarvelle 商家本地商品库",
      .fullscreen = false,
      .focus = true,
      .focusable = true,
      .transparent = false,
      .maximized = false,
      .visible = true,
      .decorations = true,
      .always_on_bottom = false,
      .always_on_top = false,
      .visible_on_all_workspaces = false,
      .content_protected = false,
      .skip_taskbar = false,
      .window_classname = std::nullopt,
      .theme = std::nullopt,
      .additional_browser_args = std::nullopt,
      .shadow = true,
      .window_effects = std::nullopt,
      .incognito = false,
      .parent = std::nullopt,
      .proxy_url = std::nullopt,
      .zoom_hotkeys_enabled = false,
      .browser_extensions_enabled = false,
      .use_https_scheme = false,
      .devtools = std::nullopt,
      .background_color = std::nullopt,
      .background_throttling = std::nullopt,
      .javascript_disabled = false,
      .data_directory = std::nullopt,
      .general_autofill = true,
  };
}

SecuritySettings security() {
  return SecuritySettings{
      .csp = std::nullopt,
      .dev_csp = std::nullopt,
      .freeze_prototype = false,
      .dangerous_disable_asset_csp_modification = false,
      .asset_protocol = {.enable = false, .scope = {}},
      .pattern = BridgePattern::brownfield,
      .capabilities = {},
      .headers = std::nullopt,
  };
}

BuildSettings build() {
  return BuildSettings{
      .dev_url = shell::required(parse_url(DEV_URL)),
      .frontend_dist = "../dist",
      .runner = std::nullopt,
      .before_dev_command = std::nullopt,
      .before_build_command = std::nullopt,
      .before_bundle_command = std::nullopt,
      .features = std::nullopt,
      .remove_unused_commands = false,
      .additional_watch_folders = {},
  };
}

BundleSettings bundle() {
  return BundleSettings{
      .active = true,
      .targets = BundleTargets::all,
      .icon = {},
      .resources = std::nullopt,
      .publisher = std::nullopt,
      .homepage = std::nullopt,
      .copyright = std::nullopt,
      .license = std::nullopt,
      .category = std::nullopt,
      .file_associations = std::nullopt,
      .short_description = std::nullopt,
      .long_description = std::nullopt,
      .external_bin = std::nullopt,
      .windows = {.webview_install_mode = DownloadBootstrapper{.silent = true}},
  };
}

}  // namespace

// A linear search returning the first window with the label, or null when none matches; the
// pointer refers into the settings' window list and stays usable while that list is unchanged.
const WindowSettings* AppContext::window(std::string_view label) const {
  for (const WindowSettings& window : settings.app.windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

AppContext build_app_context(shell::EmbeddedAssetTable table) {
  AppSettings settings{
      .schema = std::nullopt,
      .product_name = std::string(APP_PRODUCT_NAME),
      .main_binary_name = std::nullopt,
      .version = std::string(APP_VERSION),
      .identifier = std::string(APP_IDENTIFIER),
      .app =
          {
              .windows = {main_window()},
              .security = security(),
              .tray_icon = std::nullopt,
              .flags = {.macos_private_api = false, .enable_gtk_app_id = false, .with_global_script_object = false},
          },
      .build = build(),
      .bundle = bundle(),
      .plugins = {},
  };
  // The table goes to the heap, so its address stays the same when the returned context is moved.
  auto assets = std::make_unique<const shell::EmbeddedAssetTable>(std::move(table));
  PackageInformation package{
      .name = std::string(APP_PRODUCT_NAME),
      .version = shell::required(parse_semantic_version(APP_VERSION)),
      .authors = "Quorvix Union",
      .description = APP_DESCRIPTION,
      .crate_name = APP_EXECUTABLE_NAME,
  };
  // The manifests are read by resolve_permissions before they are moved into the authority; the
  // resolved permissions hold copied commands, grants and scope values, not pointers into the
  // manifests, so the move leaves them intact.
  shell::PermissionManifestTable manifests = shell::build_permission_manifests();
  shell::ResolvedPermissions resolved =
      shell::required(resolve_permissions(manifests, shell::required(parse_capability(default_capability_text()))));
  // The default icon refers to constant pixel data and is declared 16 by 16, the size
  // window_icon_rgba provides.
  return AppContext{
      .settings = std::move(settings),
      .package = std::move(package),
      .app_icon = std::nullopt,
      .default_window_icon = WindowIcon{.rgba = window_icon_rgba(), .width = 16, .height = 16},
      .authority = shell::AccessAuthority(std::move(manifests), std::move(resolved)),
      .assets = std::move(assets),
      .plugin_scripts = {},
  };
}

}  // namespace qmd::app

/*
 * Checks how a capability turns into per-command grants. The capability comes from text or is
 * built in place, and resolve_permissions turns it, against the shared permission manifests, into
 * allowed and denied commands keyed as "plugin:<name>|<command>" plus global scopes. The default
 * capability is pinned down to its exact command set, its grant shape and the opener's URL scope.
 * Other tests cover how qualified references are split, duplicates, deny entries, the errors for
 * bad references and globs, and the parsing of malformed and remote capability texts.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/capability.hpp"
#include "shell/permissions.hpp"

namespace qmd::app {
namespace {

using Names = std::vector<std::string>;

const shell::PermissionManifestTable& manifests() {
  // Built on first use and shared by every test, as a function-local static.
  static const shell::PermissionManifestTable table = shell::build_permission_manifests();
  return table;
}

shell::ResolvedPermissions resolve(const Capability& capability) {
  auto resolved = resolve_permissions(manifests(), capability);
  // A failed resolve is recorded with its message, so the test names the cause.
  if (!resolved) ADD_FAILURE() << resolved.error().message;
  return std::move(resolved).value();
}

// A capability with identifier "test" for the window "main", holding only the given permissions;
// its other fields are left empty.
Capability capability_of(Names permissions) { return Capability{"test", {"main"}, {}, std::move(permissions), {}}; }

// The commands that each plugin's grant holds after resolving the program's capability.
std::map<std::string, Names> granted_by_plugin(const shell::ResolvedPermissions& resolved) {
  std::map<std::string, Names> by_plugin;
  for (const auto& [key, grants] : resolved.allowed_commands) {
    const std::size_t bar = key.find('|');
    // Keys have the form "plugin:<name>|<command>"; the seven characters of "plugin:" are skipped,
    // so "plugin:window|title" gives plugin "window" and command "title".
    by_plugin[key.substr(7, bar - 7)].push_back(key.substr(bar + 1));
  }
  return by_plugin;
}

TEST(ResolvedPermissions, TheCapabilityGrantsWindowMain94Commands) {
  auto capability = parse_capability(default_capability_text());
  ASSERT_TRUE(capability.has_value());
  EXPECT_EQ(capability.value().windows, Names{"main"});
  const shell::ResolvedPermissions resolved = resolve(capability.value());

  // The commands of each plugin are listed in sorted order, because the lists are built by walking
  // allowed_commands, whose keys come out sorted (first "plugin:app|bundle_type", last
  // "plugin:window|title").
  const std::map<std::string, Names> expected = {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "shell_version",
        "supports_multiple_windows", "version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"opener", {"open_url", "reveal_item_in_dir"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"resources", {"close"}},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
                  "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
                  "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
                  "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
                  "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
                  "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
                  "scale_factor",       "scene_identifier",   "theme",           "title"}},
  };
  EXPECT_EQ(granted_by_plugin(resolved), expected);
  // The counts per plugin add up to 94: 8+4+5+22+2+8+1+12+4+28.
  EXPECT_EQ(resolved.allowed_commands.size(), 94u);
  EXPECT_EQ(resolved.allowed_commands.begin()->first, "plugin:app|bundle_type");
  EXPECT_EQ(resolved.allowed_commands.rbegin()->first, "plugin:window|title");
  EXPECT_FALSE(resolved.allowed_commands.contains("plugin:opener|open_path"));
  // Every grant is the same: exactly one, for the local context, for the window pattern "main",
  // for no webviews and with no scope id.
  for (const auto& [key, grants] : resolved.allowed_commands) {
    ASSERT_EQ(grants.size(), 1u) << key;
    const shell::CommandGrant& grant = grants.front();
    EXPECT_TRUE(std::holds_alternative<shell::LocalContext>(grant.context)) << key;
    ASSERT_EQ(grant.windows.size(), 1u);
    EXPECT_EQ(grant.windows.front().pattern(), "main");
    EXPECT_TRUE(grant.webviews.empty());
    EXPECT_FALSE(grant.scope_id);
  }
  EXPECT_TRUE(resolved.denied_commands.empty());
  EXPECT_TRUE(resolved.command_scope.empty());
  EXPECT_FALSE(resolved.has_app_acl);

  ASSERT_EQ(resolved.global_scope.size(), 1u);
  const shell::GrantedScope& opener = resolved.global_scope.at("opener");
  EXPECT_TRUE(opener.deny.empty());
  Names urls;
  for (const shell::ScopeValue& value : opener.allow) urls.push_back(value.at("url").get<std::string>());
  // The opener's global scope allows these four URL patterns in this order and denies none; they
  // are what TheOpenerOpensOnlyTheFourSchemesOfItsScope above relies on.
  EXPECT_EQ(urls, (Names{"mailto:*", "tel:*", "http://*", "https://*"}));
}

TEST(ResolvedPermissions, QualifiedReferencesSplitAtTheLastColon) {
  // "core:path:default" names the manifest "core:path" and the permission "default".
  const shell::ResolvedPermissions path = resolve(capability_of({"core:path:default"}));
  EXPECT_EQ(granted_by_plugin(path),
            (std::map<std::string, Names>{{"path",
                                           {"basename", "dirname", "extname", "is_absolute", "join", "normalize",
                                            "resolve", "resolve_directory"}}}));

  // Single entries, a deny entry, and a reference reached twice (granted once).
  const shell::ResolvedPermissions mixed =
      resolve(capability_of({"core:window:allow-set-title", "core:window:deny-close", "core:resources:default",
                             "core:resources:allow-close"}));
  EXPECT_EQ(granted_by_plugin(mixed),
            (std::map<std::string, Names>{{"resources", {"close"}}, {"window", {"set_title"}}}));
  // close is reached both through resources' default and through allow-close, yet it is granted
  // only once.
  EXPECT_EQ(mixed.allowed_commands.at("plugin:resources|close").size(), 1u);
  // A deny entry lands in denied_commands and adds nothing to the allowed commands.
  ASSERT_TRUE(mixed.denied_commands.contains("plugin:window|close"));
  EXPECT_TRUE(mixed.global_scope.empty());
}

TEST(ResolvedPermissions, BadReferencesAndGlobsAreErrors) {
  // Each case must fail with a message that contains the given text: an unknown manifest, an
  // unknown permission, a reference with no manifest part, and the window glob "[main" with its
  // unclosed range.
  const std::pair<Capability, std::string> cases[] = {
      {capability_of({"nothing:default"}), "unknown permission manifest nothing"},
      {capability_of({"core:app:allow-everything"}), "unknown permission core:app:allow-everything"},
      {capability_of({"default"}), "permission default names no manifest"},
      {Capability{"test", {"[main"}, {}, {"core:default"}, {}}, "invalid range pattern"},
  };
  for (const auto& [capability, message] : cases) {
    auto resolved = resolve_permissions(manifests(), capability);
    ASSERT_FALSE(resolved.has_value()) << message;
    EXPECT_NE(resolved.error().message.find(message), std::string::npos) << resolved.error().message;
  }
}

TEST(CapabilityFile, MalformedTextIsAnError) {
  for (const std::string text :
       {"", "{", "{\"windows\": [\"main\"]}", "{\"identifier\": \"x\", \"windows\": \"main\"}"}) {
    EXPECT_FALSE(parse_capability(text).has_value()) << text;
  }
  // A capability with remote URLs gives grants for the remote context instead of the local one.
  auto remote = parse_capability(R"({"identifier": "r", "windows": ["main"], "permissions": ["core:resources:default"],
                                    "remote": {"urls": ["https://*.example.com/*"]}})");
  ASSERT_TRUE(remote.has_value());
  const shell::ResolvedPermissions resolved = resolve(remote.value());
  const auto& grants = resolved.allowed_commands.at("plugin:resources|close");
  ASSERT_EQ(grants.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<shell::RemoteContext>(grants.front().context));
}

}  // namespace
}  // namespace qmd::app

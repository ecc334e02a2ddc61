/*
 * Checks the shell's access authority as the default capability configures it, along with custom
 * grant tables. A single authority is built lazily from the built-in manifests, the parsed default
 * capability and the names of the token commands. One table of cases maps command keys, window
 * labels and origins to the decision, written as text by describe. Other tests build
 * AccessAuthority from hand-made ResolvedPermissions to show glob matching, a denied entry
 * overriding an allowed one, local versus remote contexts, and the opener's URL scope.
 */
#include <gtest/gtest.h>

#include "app/capability.hpp"
#include "app/token_commands.hpp"
#include "shell/access_authority.hpp"

namespace qmd::app {
namespace {

// A function-local static, so the manifests and capability are parsed once for every test that
// uses it.
const shell::AccessAuthority& authority() {
  static const shell::AccessAuthority instance = [] {
    shell::PermissionManifestTable manifests = shell::build_permission_manifests();
    shell::ResolvedPermissions resolved =
        resolve_permissions(manifests, parse_capability(default_capability_text()).value()).value();
    std::vector<std::string> app_commands;
    // Only the command names are read, so no store is passed.
    for (const auto& [name, command] : token_commands(nullptr)) app_commands.push_back(name);
    return shell::AccessAuthority(std::move(manifests), std::move(resolved)).with_app_commands(app_commands);
  }();
  return instance;
}

const shell::CommandOrigin LOCAL = shell::LocalOrigin{};
const shell::CommandOrigin REMOTE = shell::RemoteOrigin{"https://example.com/page"};

// Turns each decision kind into one line of text, so that a case can state the expected outcome as
// a plain string.
std::string describe(const shell::CommandDecision& decision) {
  if (const auto* plugin = std::get_if<shell::RunPluginCommand>(&decision)) {
    return "plugin " + plugin->plugin + " " + plugin->command;
  }
  if (const auto* app = std::get_if<shell::RunAppCommand>(&decision)) return "app " + app->name;
  return "reject " + std::get<shell::RejectCommand>(decision).message;
}

struct DecisionCase {
  std::string key;
  std::string window;
  shell::CommandOrigin origin;
  std::string decision;
};

// Window labels are compared exactly: "main" passes, while "Main" and "other" are refused.
TEST(AccessAuthorityDecisions, RequestTable) {
  const DecisionCase cases[] = {
      {"plugin:window|title", "main", LOCAL, "plugin window title"},
      {"plugin:opener|open_url", "main", LOCAL, "plugin opener open_url"},
      {"plugin:app|shell_version", "main", LOCAL, "plugin app shell_version"},
      {"plugin:window|title", "other", LOCAL, "reject Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "Main", LOCAL, "reject Command plugin:window|title not allowed by ACL"},
      {"plugin:window|title", "main", REMOTE, "reject Command plugin:window|title not allowed by ACL"},
      {"plugin:opener|open_path", "main", LOCAL, "reject Command plugin:opener|open_path not allowed by ACL"},
      {"plugin:window|set_size", "main", LOCAL, "reject Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|close", "main", LOCAL, "reject Command plugin:window|close not allowed by ACL"},
      {"plugin:nothing|at_all", "main", LOCAL, "reject Command plugin:nothing|at_all not allowed by ACL"},
      // Keys without "plugin:" are the application's own commands.
      {"greet", "main", LOCAL, "reject Command greet not found"},
      {"greet", "main", REMOTE, "reject Command greet not allowed by ACL"},
      {"read_token", "main", LOCAL, "app read_token"},
      {"store_token", "other", LOCAL, "app store_token"},
      {"clear_token", "main", LOCAL, "app clear_token"},
      {"read_token", "main", REMOTE, "reject Command read_token not allowed by ACL"},
      // The shell's own channel command always passes the tables.
      {std::string(shell::CHANNEL_FETCH_COMMAND), "other", REMOTE, "plugin __channel__ fetch"},
  };
  for (const DecisionCase& c : cases) {
    // The webview label is always "main" here, so only the window label and the origin change
    // between cases.
    EXPECT_EQ(describe(authority().decide(c.key, c.window, "main", c.origin)), c.decision) << c.key;
  }
}

// A plugin whose grant exists but which does not know the command.
TEST(AccessAuthorityDecisions, AGrantedCommandThePluginDoesNotKnowIsNotFound) {
  shell::ResolvedPermissions resolved;
  resolved.allowed_commands["plugin:window|fly"].push_back(
      shell::CommandGrant{shell::LocalContext{}, {shell::Glob::parse("main").value()}, {}, std::nullopt});
  const shell::AccessAuthority custom(shell::build_permission_manifests(), std::move(resolved));
  // This refusal names only the command, "fly", while the ACL refusals above name the full key.
  EXPECT_EQ(describe(custom.decide("plugin:window|fly", "main", "main", LOCAL)), "reject Command fly not found");
}

TEST(AccessAuthorityResolve, RefusedTableWinsAndGlobsMatchWindowsOrWebviews) {
  const shell::Glob main = shell::Glob::parse("main").value();
  const shell::Glob any_panel = shell::Glob::parse("panel-*").value();
  shell::ResolvedPermissions resolved;
  resolved.allowed_commands["plugin:event|emit"] = {
      shell::CommandGrant{shell::LocalContext{}, {main}, {}, std::nullopt},
      shell::CommandGrant{shell::LocalContext{}, {}, {any_panel}, std::nullopt}};
  resolved.allowed_commands["plugin:event|listen"] = {
      shell::CommandGrant{shell::LocalContext{}, {main}, {}, std::nullopt}};
  resolved.denied_commands["plugin:event|listen"] = {
      shell::CommandGrant{shell::LocalContext{}, {main}, {}, std::nullopt}};
  resolved.allowed_commands["plugin:event|unlisten"] = {shell::CommandGrant{
      shell::RemoteContext{shell::Glob::parse("https://*.example.com/*").value()}, {main}, {}, std::nullopt}};
  const shell::AccessAuthority custom(shell::build_permission_manifests(), std::move(resolved));

  // The window grant matches "main" and the webview grant matches "panel-*": main with x gives 1,
  // main with panel-2 gives 2, other with panel-2 gives 1, and other with other gives none.
  EXPECT_EQ(custom.resolve_access("plugin:event|emit", "main", "x", LOCAL)->size(), 1u);
  EXPECT_EQ(custom.resolve_access("plugin:event|emit", "main", "panel-2", LOCAL)->size(), 2u);
  EXPECT_EQ(custom.resolve_access("plugin:event|emit", "other", "panel-2", LOCAL)->size(), 1u);
  EXPECT_FALSE(custom.resolve_access("plugin:event|emit", "other", "other", LOCAL));
  EXPECT_FALSE(custom.resolve_access("plugin:event|emit", "main", "main", REMOTE)) << "local grants need local";
  // The listen grant matches, yet an identical denied entry removes it.
  EXPECT_FALSE(custom.resolve_access("plugin:event|listen", "main", "main", LOCAL)) << "refused wins";
  // The remote glob accepts shop.example.com but rejects evil.com, and it rejects local origins.
  EXPECT_TRUE(custom.resolve_access("plugin:event|unlisten", "main", "main",
                                    shell::RemoteOrigin{"https://shop.example.com/a"}));
  EXPECT_FALSE(custom.resolve_access("plugin:event|unlisten", "main", "main", LOCAL));
  EXPECT_FALSE(
      custom.resolve_access("plugin:event|unlisten", "main", "main", shell::RemoteOrigin{"https://evil.com/"}));
}

TEST(OpenerScope, OnlyTheFourSchemesInSmallLetters) {
  const std::pair<std::string, bool> cases[] = {
      {"https://example.com/path/to?q=1#f", true},
      {"http://localhost:8080/", true},
      {"mailto:someone@example.com", true},
      {"tel:+34600000000", true},
      {"https://", true},
      {"ftp://example.com/file", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.com/", false},
      {"Mailto:a@b.c", false},
      {" https://example.com/", false},
      {"", false},
  };
  for (const auto& [url, allowed] : cases) EXPECT_EQ(authority().opener_allows(url), allowed) << url;
  EXPECT_EQ(shell::opener_refusal("ftp://x"), "Not allowed to open url ftp://x");

  const shell::GrantedScope* scope = authority().global_scope("opener");
  ASSERT_NE(scope, nullptr);
  // The default scope has exactly four allow entries, and mailto comes first.
  ASSERT_EQ(scope->allow.size(), 4u);
  EXPECT_EQ(scope->allow.front().at("url"), "mailto:*");
  EXPECT_EQ(authority().global_scope("window"), nullptr);
}

TEST(OpenerScope, DeniedEntriesWin) {
  shell::ResolvedPermissions resolved;
  resolved.global_scope["opener"] = shell::GrantedScope{{shell::ScopeValue{{"url", "https://*"}}},
                                                        {shell::ScopeValue{{"url", "https://blocked.example/*"}}}};
  const shell::AccessAuthority custom(shell::build_permission_manifests(), std::move(resolved));
  EXPECT_TRUE(custom.opener_allows("https://fine.example/"));
  EXPECT_FALSE(custom.opener_allows("https://blocked.example/x"));
}

}  // namespace
}  // namespace qmd::app

/*
 * Checks the permission manifest table from build_permission_manifests against fixed counts:
 * eleven manifests iterate in byte order of name, each with a default group and no sets or scope
 * schema. The list from manifest_commands drives the check that each command has an allow- and a
 * deny- entry, with underscores turned into hyphens. Further tests check that entries iterate in
 * byte order, that some identifiers repeat across manifests, that opener's default-urls entry
 * holds only a URL scope, and that default groups name only existing allow- entries.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/permissions.hpp"

namespace qmd::shell {
namespace {

using Names = std::vector<std::string>;

// Built on first use and kept for the process, so every test reads the same table.
const PermissionManifestTable& manifests() {
  static const PermissionManifestTable table = build_permission_manifests();
  return table;
}

struct ManifestCounts {
  std::string name;
  std::size_t entries;
  std::size_t default_members;
};

// Byte order puts core before core:app, since a prefix sorts first, and every core: name before
// opener.
TEST(PermissionManifests, ElevenManifestsInByteOrderWithTheirCounts) {
  const ManifestCounts expected[] = {
      {"core", 0, 9},          {"core:app", 30, 8},      {"core:event", 8, 4},     {"core:image", 10, 5},
      {"core:menu", 44, 22},   {"core:path", 16, 8},     {"core:resources", 2, 1}, {"core:tray", 24, 12},
      {"core:webview", 36, 4}, {"core:window", 156, 28}, {"opener", 7, 3},
  };
  ASSERT_EQ(manifests().size(), std::size(expected));
  std::size_t entries = 0, members = 0, i = 0;
  // i walks the expected list in step with the map's iteration, so a manifest out of order fails
  // on its name.
  for (const auto& [name, manifest] : manifests()) {
    const ManifestCounts& want = expected[i++];
    EXPECT_EQ(name, want.name);
    EXPECT_EQ(manifest.permissions.size(), want.entries) << name;
    ASSERT_TRUE(manifest.default_group) << name;
    EXPECT_EQ(manifest.default_group->identifier, "default");
    EXPECT_EQ(manifest.default_group->description, "");
    EXPECT_EQ(manifest.default_group->permissions.size(), want.default_members) << name;
    EXPECT_TRUE(manifest.permission_sets.empty()) << name;
    EXPECT_FALSE(manifest.global_scope_schema) << name;
    entries += manifest.permissions.size();
    members += manifest.default_group->permissions.size();
  }
  // The totals re-add the rows: 0+30+8+10+44+16+2+24+36+156+7 is 333 entries, and
  // 9+8+4+5+22+8+1+12+4+28+3 is 104 members.
  EXPECT_EQ(entries, 333u);
  EXPECT_EQ(members, 104u);
}

TEST(PermissionManifests, EveryCommandHasItsAllowAndDenyEntry) {
  std::size_t commands = 0;
  for (const ManifestCommands& manifest : manifest_commands()) {
    const auto& entries = manifests().at(manifest.manifest).permissions;
    for (const std::string& command : manifest.commands) {
      ++commands;
      std::string suffix = command;
      // A command named set_icon, for example, is looked up as allow-set-icon and deny-set-icon.
      std::replace(suffix.begin(), suffix.end(), '_', '-');
      // at throws std::out_of_range when the entry is missing, which gtest reports as a failure of
      // this test.
      const PermissionEntry& allow = entries.at("allow-" + suffix);
      const PermissionEntry& deny = entries.at("deny-" + suffix);
      EXPECT_EQ(allow.identifier, "allow-" + suffix);
      EXPECT_EQ(allow.commands_allow, Names{command});
      EXPECT_TRUE(allow.commands_deny.empty());
      EXPECT_EQ(deny.commands_deny, Names{command});
      EXPECT_TRUE(deny.commands_allow.empty());
      for (const PermissionEntry* entry : {&allow, &deny}) {
        // A plain allow or deny entry carries only its one command, with no scope, description,
        // version or platforms.
        EXPECT_FALSE(entry->scope_allow || entry->scope_deny || entry->description || entry->version ||
                     entry->platforms)
            << entry->identifier;
      }
    }
  }
  // 166 commands at two entries each make 332, one fewer than the 333 entries counted above;
  // allow-default-urls names no command and sits outside these pairs.
  EXPECT_EQ(commands, 166u);
  EXPECT_TRUE(manifests().at("core:app").permissions.contains("allow-shell-version"));
  EXPECT_TRUE(manifests().at("core:menu").permissions.contains("deny-set-as-windows-menu-for-nsapp"));
}

TEST(PermissionManifests, EntriesIterateInByteOrderAllowBeforeDeny) {
  for (const auto& [name, manifest] : manifests()) {
    bool seen_deny = false;
    std::string previous;
    for (const auto& [identifier, entry] : manifest.permissions) {
      EXPECT_EQ(identifier, entry.identifier);
      // previous starts empty, which sorts before any identifier; the strict comparison also rules
      // out repeats.
      EXPECT_LT(previous, identifier);
      previous = identifier;
      // The byte order of a before d puts allow- entries first, so once a deny- entry is seen, any
      // later identifier without that prefix fails.
      if (identifier.starts_with("deny-")) seen_deny = true;
      if (seen_deny) {
        EXPECT_TRUE(identifier.starts_with("deny-")) << name << " " << identifier;
      }
    }
  }
  // The core manifest holds no entries at all.
  EXPECT_TRUE(manifests().at("core").permissions.empty());
  EXPECT_FALSE(manifests().at("core").permissions.contains("allow-version"));
}

TEST(PermissionManifests, IdentifiersRepeatAcrossManifests) {
  const std::pair<std::string, Names> repeated[] = {
      {"allow-new", {"core:image", "core:menu", "core:tray"}},
      {"deny-new", {"core:image", "core:menu", "core:tray"}},
      {"allow-close", {"core:resources", "core:window"}},
      {"allow-set-icon", {"core:menu", "core:tray", "core:window"}},
      {"deny-set-icon", {"core:menu", "core:tray", "core:window"}},
      {"allow-is-enabled", {"core:menu", "core:window"}},
      {"deny-set-enabled", {"core:menu", "core:window"}},
      {"allow-set-title", {"core:tray", "core:window"}},
  };
  // found is filled in the map's byte order of manifest names, so each holders list must be given
  // in that order too.
  for (const auto& [identifier, holders] : repeated) {
    Names found;
    for (const auto& [name, manifest] : manifests()) {
      if (manifest.permissions.contains(identifier)) found.push_back(name);
    }
    EXPECT_EQ(found, holders) << identifier;
  }
}

TEST(PermissionManifests, TheDefaultUrlsEntryCarriesOnlyItsScope) {
  const PermissionManifest& opener = manifests().at("opener");
  const PermissionEntry& urls = opener.permissions.at("allow-default-urls");
  EXPECT_TRUE(urls.commands_allow.empty());
  EXPECT_TRUE(urls.commands_deny.empty());
  EXPECT_FALSE(urls.scope_deny);
  ASSERT_TRUE(urls.scope_allow);
  // The scope is a list of four objects, each holding only a url glob, in the order expected
  // below.
  ASSERT_EQ(urls.scope_allow->size(), 4u);
  const Names expected = {"mailto:*", "tel:*", "http://*", "https://*"};
  for (std::size_t i = 0; i < 4; ++i) {
    const ScopeValue& value = (*urls.scope_allow)[i];
    ASSERT_TRUE(value.is_object());
    EXPECT_EQ(value.size(), 1u);
    EXPECT_EQ(value.at("url"), expected[i]);
  }
  Names entries;
  for (const auto& [identifier, entry] : opener.permissions) entries.push_back(identifier);
  EXPECT_EQ(entries, (Names{"allow-default-urls", "allow-open-path", "allow-open-url", "allow-reveal-item-in-dir",
                            "deny-open-path", "deny-open-url", "deny-reveal-item-in-dir"}));
}

TEST(PermissionManifests, DefaultGroupsNameOnlyAllowEntriesThatExist) {
  EXPECT_EQ(manifests().at("core").default_group->permissions,
            (Names{"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
                   "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
                   "core:tray:default"}));
  // Index 2 is the third member of core:app's default group.
  EXPECT_EQ(manifests().at("core:app").default_group->permissions[2], "allow-shell-version");
  for (const auto& [name, manifest] : manifests()) {
    // core is skipped because its members name other manifests' default groups, not entries of its
    // own, and it has no entries.
    if (name == "core") continue;
    for (const std::string& member : manifest.default_group->permissions) {
      EXPECT_TRUE(member.starts_with("allow-")) << name << " " << member;
      EXPECT_TRUE(manifest.permissions.contains(member)) << name << " " << member;
    }
  }
}

}  // namespace
}  // namespace qmd::shell

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qmd::shell {

// A structured scope value (null, boolean, number, text, list, or map ordered by key).
using ScopeValue = nlohmann::json;

struct PermissionEntry {
  std::string identifier;
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  std::optional<std::vector<ScopeValue>> scope_allow;  // absent differs from present and empty
  std::optional<std::vector<ScopeValue>> scope_deny;
  std::optional<std::string> description;
  std::optional<std::uint64_t> version;
  std::optional<std::vector<std::string>> platforms;
};

// A named list of references: "allow-x" names an entry of the same manifest, "manifest:identifier" an
// entry or group of another (split at the last colon; "default" is that manifest's default group).
struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_group;
  std::map<std::string, PermissionEntry> permissions;  // byte order of the identifiers
  std::map<std::string, PermissionGroup> permission_sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// Manifest name ("core", "core:app", …, "opener") to manifest, in byte order of the names.
using PermissionManifestTable = std::map<std::string, PermissionManifest>;

// The command names of one manifest, in byte order; every command gets its allow- and deny- entry.
struct ManifestCommands {
  std::string manifest;
  std::vector<std::string> commands;
};

// The commands of every manifest, in manifest order (also what each plugin knows).
const std::vector<ManifestCommands>& manifest_commands();

// The whole vocabulary, built from manifest_commands(), the default groups and the one scope entry.
PermissionManifestTable build_permission_manifests();

}  // namespace qmd::shell

/*
 * Turns a capability's JSON text into a Capability and expands its permission references against
 * the permission manifests into per-command grants and per-plugin scopes. parse_capability reads
 * the optional string lists; resolve_permissions then walks each reference through Expansion,
 * which follows groups recursively, remembers what it has visited and collects pointers to the
 * matching manifest entries. Each collected entry's allowed and denied commands receive grants
 * built from the capability's window, webview and remote-URL globs, and its scope values are
 * appended to its plugin's global scope. The first unknown reference or unparsable glob ends the
 * whole resolution with an error.
 */
#include "app/capability.hpp"

#include <set>

namespace qmd::app {
namespace {

// An absent member gives an empty list; a member that is not an array of strings throws a json
// exception, which parse_capability turns into an error.
std::vector<std::string> string_list(const nlohmann::json& object, const char* member) {
  if (!object.contains(member)) return {};
  return object.at(member).get<std::vector<std::string>>();
}

struct Reference {
  std::string manifest;
  std::string identifier;
};

// Identifiers hold no colon, so the manifest name is everything before the last one.
Reference split_reference(std::string_view reference, std::string_view own_manifest) {
  // rfind keeps colons inside the manifest name: "core:window:allow-title" splits into manifest
  // "core:window" and identifier "allow-title"; with no colon, the reference belongs to
  // own_manifest.
  const std::size_t colon = reference.rfind(':');
  if (colon == std::string_view::npos) return {std::string(own_manifest), std::string(reference)};
  return {std::string(reference.substr(0, colon)), std::string(reference.substr(colon + 1))};
}

struct FoundEntry {
  std::string manifest;
  // Points into the manifest table given to Expansion, so it is usable only while that table lives
  // unchanged.
  const shell::PermissionEntry* entry;
};

class Expansion {
 public:
  explicit Expansion(const shell::PermissionManifestTable& manifests) : manifests_(manifests) {}

  // Adds the entries the reference names, directly or through groups; false with error set on a miss.
  bool add(const Reference& reference) {
    const auto manifest = manifests_.find(reference.manifest);
    if (manifest == manifests_.end()) return fail("unknown permission manifest " + reference.manifest);
    const std::string qualified = reference.manifest + ":" + reference.identifier;
    // Marking before the lookup makes recursion through groups end: a group listing itself, or two
    // groups listing each other, returns here on the second visit, and a reference named twice
    // adds its entry once.
    if (!seen_.insert(qualified).second) return true;  // already expanded (or a group naming itself)
    const shell::PermissionManifest& found = manifest->second;
    // A plain permission wins over a set of the same name.
    if (auto entry = found.permissions.find(reference.identifier); entry != found.permissions.end()) {
      entries.push_back({reference.manifest, &entry->second});
      return true;
    }
    const shell::PermissionGroup* group = nullptr;
    // "default" means the manifest's default group when it has one; otherwise it is looked up
    // among the sets like any other name.
    if (reference.identifier == "default" && found.default_group) {
      group = &*found.default_group;
    } else if (auto set = found.permission_sets.find(reference.identifier); set != found.permission_sets.end()) {
      group = &set->second;
    }
    if (group == nullptr) return fail("unknown permission " + qualified);
    for (const std::string& member : group->permissions) {
      // Members without a colon resolve in the group's own manifest; the first failing member
      // stops the whole expansion.
      if (!add(split_reference(member, reference.manifest))) return false;
    }
    return true;
  }

  std::vector<FoundEntry> entries;
  std::string error;

 private:
  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  const shell::PermissionManifestTable& manifests_;
  std::set<std::string> seen_;
};

std::string plugin_of(std::string_view manifest) {
  // "core:window" becomes "window"; any other manifest name is used unchanged as the plugin name.
  return std::string(manifest.starts_with("core:") ? manifest.substr(5) : manifest);
}

std::expected<std::vector<shell::Glob>, shell::Error> parse_globs(const std::vector<std::string>& patterns) {
  std::vector<shell::Glob> globs;
  for (const std::string& pattern : patterns) {
    auto glob = shell::Glob::parse(pattern);
    // The first pattern that fails to parse ends the whole list with its error.
    if (!glob) return std::unexpected(glob.error());
    globs.push_back(std::move(*glob));
  }
  return globs;
}

// One grant per execution context: local, or one for each remote URL pattern.
std::expected<std::vector<shell::CommandGrant>, shell::Error> grants_of(const Capability& capability) {
  auto windows = parse_globs(capability.windows);
  if (!windows) return std::unexpected(windows.error());
  auto webviews = parse_globs(capability.webviews);
  if (!webviews) return std::unexpected(webviews.error());
  std::vector<shell::CommandGrant> grants;
  const auto grant = [&](shell::ExecutionContext context) {
    grants.push_back({std::move(context), *windows, *webviews, std::nullopt});
  };
  // Without remote URLs there is one local grant; with them there is no local grant, only one
  // remote grant per URL, each carrying copies of the window and webview globs.
  if (capability.remote_urls.empty()) grant(shell::LocalContext{});
  auto urls = parse_globs(capability.remote_urls);
  if (!urls) return std::unexpected(urls.error());
  for (shell::Glob& url : *urls) grant(shell::RemoteContext{std::move(url)});
  return grants;
}

}  // namespace

std::expected<Capability, shell::Error> parse_capability(std::string_view json_text) {
  try {
    const nlohmann::json json = nlohmann::json::parse(json_text);
    Capability capability;
    capability.identifier = json.at("identifier").get<std::string>();
    capability.windows = string_list(json, "windows");
    capability.webviews = string_list(json, "webviews");
    capability.permissions = string_list(json, "permissions");
    if (json.contains("remote")) capability.remote_urls = string_list(json.at("remote"), "urls");
    return capability;
  } catch (const nlohmann::json::exception& failure) {
    return std::unexpected(shell::Error{std::string("capability: ") + failure.what()});
  }
}

std::expected<shell::ResolvedPermissions, shell::Error> resolve_permissions(
    const shell::PermissionManifestTable& manifests, const Capability& capability) {
  Expansion expansion(manifests);
  for (const std::string& permission : capability.permissions) {
    // Top-level references must name their manifest, since there is no enclosing manifest to fall
    // back on; only members inside groups may use the short form.
    if (permission.find(':') == std::string::npos) {
      return std::unexpected(shell::Error{"permission " + permission + " names no manifest"});
    }
    if (!expansion.add(split_reference(permission, {}))) return std::unexpected(shell::Error{expansion.error});
  }
  shell::ResolvedPermissions resolved;
  for (const FoundEntry& found : expansion.entries) {
    const std::string plugin = plugin_of(found.manifest);
    const auto add_grants = [&](auto& table,
                                const std::vector<std::string>& commands) -> std::expected<void, shell::Error> {
      for (const std::string& command : commands) {
        // Grants are rebuilt for every command, so each command's list gets its own copies.
        auto grants = grants_of(capability);
        if (!grants) return std::unexpected(grants.error());
        // operator[] creates the list on first use, and a command granted by several entries
        // collects all their grants; manifest "core:window" with command "close" gives the key
        // "plugin:window|close".
        auto& list = table["plugin:" + plugin + "|" + command];
        for (shell::CommandGrant& grant : *grants) list.push_back(std::move(grant));
      }
      return {};
    };
    if (auto added = add_grants(resolved.allowed_commands, found.entry->commands_allow); !added)
      return std::unexpected(added.error());
    if (auto added = add_grants(resolved.denied_commands, found.entry->commands_deny); !added)
      return std::unexpected(added.error());
    // A plugin gets a scope entry only when some entry of it carries scope values; allow and deny
    // values are appended in expansion order.
    if (found.entry->scope_allow || found.entry->scope_deny) {
      shell::GrantedScope& scope = resolved.global_scope[plugin];
      for (const shell::ScopeValue& value : found.entry->scope_allow.value_or(std::vector<shell::ScopeValue>{})) {
        scope.allow.push_back(value);
      }
      for (const shell::ScopeValue& value : found.entry->scope_deny.value_or(std::vector<shell::ScopeValue>{})) {
        scope.deny.push_back(value);
      }
    }
  }
  return resolved;
}

}  // namespace qmd::app

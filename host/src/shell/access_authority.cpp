/*
 * Decides whether a command from the page may run and, if it may, whether it is a plugin command
 * or an application command. The constructor takes the permission manifests and resolved
 * permissions and precomputes the opener plugin's allowed and denied URL globs. with_app_commands
 * then supplies the names of the registered application commands. decide checks the resolved
 * grants when a check applies, then looks a plugin command up in its plugin's manifest or an
 * application command up in the registered list, and refuses anything unknown as not found.
 */
#include "shell/access_authority.hpp"

#include <algorithm>

namespace qmd::shell {
namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr std::string_view OPENER = "opener";

// A local grant matches only a local origin. Any other context is read as a RemoteContext and
// matches only a remote origin whose URL its pattern accepts.
bool context_matches(const ExecutionContext& context, const CommandOrigin& origin) {
  if (std::holds_alternative<LocalContext>(context)) return std::holds_alternative<LocalOrigin>(origin);
  const auto* remote = std::get_if<RemoteOrigin>(&origin);
  return remote != nullptr && std::get<RemoteContext>(context).url.matches(remote->url);
}

bool any_matches(const std::vector<Glob>& globs, std::string_view label) {
  return std::any_of(globs.begin(), globs.end(), [&](const Glob& glob) { return glob.matches(label); });
}

// Entries that are not objects with a string url, and urls that do not parse as globs, are dropped
// without notice, so such an entry neither allows nor denies anything.
std::vector<Glob> url_globs(const std::vector<ScopeValue>& entries) {
  std::vector<Glob> globs;
  for (const ScopeValue& entry : entries) {
    if (!entry.is_object() || !entry.contains("url") || !entry["url"].is_string()) continue;
    auto glob = Glob::parse(entry["url"].get<std::string>());
    if (glob) globs.push_back(std::move(*glob));
  }
  return globs;
}

// The manifest that holds a plugin's permissions: "core:<plugin>" for the built-in ones.
const PermissionManifest* manifest_of_plugin(const PermissionManifestTable& manifests, std::string_view plugin) {
  // The "core:" name is tried first, so a built-in manifest is chosen over one under the bare
  // plugin name.
  for (const std::string& name : {"core:" + std::string(plugin), std::string(plugin)}) {
    if (auto found = manifests.find(name); found != manifests.end()) return &found->second;
  }
  return nullptr;
}

bool plugin_knows(const PermissionManifestTable& manifests, std::string_view plugin, std::string_view command) {
  // A key that rebuilds to CHANNEL_FETCH_COMMAND counts as known without any manifest.
  if (std::string(PLUGIN_PREFIX) + std::string(plugin) + "|" + std::string(command) == CHANNEL_FETCH_COMMAND) {
    return true;
  }
  const PermissionManifest* manifest = manifest_of_plugin(manifests, plugin);
  if (manifest == nullptr) return false;
  return std::any_of(manifest->permissions.begin(), manifest->permissions.end(), [&](const auto& item) {
    const PermissionEntry& entry = item.second;
    const auto names = [&](const std::vector<std::string>& list) {
      return std::find(list.begin(), list.end(), command) != list.end();
    };
    // A command listed under either allow or deny of any permission counts as known; whether it
    // may run was already decided by the grant check.
    return names(entry.commands_allow) || names(entry.commands_deny);
  });
}

RejectCommand not_allowed(std::string_view key) { return {"Command " + std::string(key) + " not allowed by ACL"}; }

RejectCommand not_found(std::string_view name) { return {"Command " + std::string(name) + " not found"}; }

}  // namespace

AccessAuthority::AccessAuthority(PermissionManifestTable manifests, ResolvedPermissions resolved)
    : manifests_(std::move(manifests)), resolved_(std::move(resolved)) {
  // Without a global opener scope both lists stay empty, and opener_allows then refuses every URL.
  if (const GrantedScope* scope = global_scope(OPENER)) {
    opener_allowed_ = url_globs(scope->allow);
    opener_denied_ = url_globs(scope->deny);
  }
}

// Callable only on an rvalue, so the authority is moved on with the list set, ready to be handed
// over.
AccessAuthority AccessAuthority::with_app_commands(std::vector<std::string> app_commands) && {
  app_commands_ = std::move(app_commands);
  return std::move(*this);
}

std::optional<std::vector<CommandGrant>> AccessAuthority::resolve_access(std::string_view command_key,
                                                                         std::string_view window_label,
                                                                         std::string_view webview_label,
                                                                         const CommandOrigin& origin) const {
  const std::string key(command_key);
  // A deny for the key wins over any allow.
  if (resolved_.denied_commands.contains(key)) return std::nullopt;
  const auto granted = resolved_.allowed_commands.find(key);
  if (granted == resolved_.allowed_commands.end()) return std::nullopt;
  std::vector<CommandGrant> matching;
  for (const CommandGrant& grant : granted->second) {
    // A grant must match the origin and at least one window or web view label pattern. For
    // example, a grant whose window patterns accept "main" matches window "main" whatever the web
    // view label is.
    if (context_matches(grant.context, origin) &&
        (any_matches(grant.windows, window_label) || any_matches(grant.webviews, webview_label))) {
      matching.push_back(grant);
    }
  }
  // No grant and no matching grant both give nullopt, so callers see a single kind of refusal.
  if (matching.empty()) return std::nullopt;
  return matching;
}

CommandDecision AccessAuthority::decide(std::string_view command_key, std::string_view window_label,
                                        std::string_view webview_label, const CommandOrigin& origin) const {
  const bool plugin_command = command_key.starts_with(PLUGIN_PREFIX);
  // The check is skipped only for an application command from a local origin when the application
  // has no access list of its own; plugin commands and remote origins are always checked.
  const bool checked = plugin_command || resolved_.has_app_acl || !std::holds_alternative<LocalOrigin>(origin);
  // The channel fetch command bypasses the grant check.
  if (checked && command_key != CHANNEL_FETCH_COMMAND &&
      !resolve_access(command_key, window_label, webview_label, origin)) {
    return not_allowed(command_key);
  }
  if (plugin_command) {
    const std::string_view rest = command_key.substr(PLUGIN_PREFIX.size());
    // For example, "plugin:opener|open_url" splits into plugin "opener" and command "open_url".
    // With no bar, the command part is empty.
    const std::size_t bar = rest.find('|');
    const std::string_view plugin = rest.substr(0, bar);
    const std::string_view command = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
    // The refusal names only the command part, not the whole key.
    if (!plugin_knows(manifests_, plugin, command)) return not_found(command);
    return RunPluginCommand{std::string(plugin), std::string(command)};
  }
  // An application command that passed the grant check must also have been registered through
  // with_app_commands, or it is refused as not found.
  if (std::find(app_commands_.begin(), app_commands_.end(), command_key) == app_commands_.end()) {
    return not_found(command_key);
  }
  return RunAppCommand{std::string(command_key)};
}

const GrantedScope* AccessAuthority::global_scope(std::string_view plugin) const {
  const auto found = resolved_.global_scope.find(std::string(plugin));
  return found == resolved_.global_scope.end() ? nullptr : &found->second;
}

bool AccessAuthority::opener_allows(std::string_view url) const {
  // A URL that matches any denied glob is refused even when an allowed glob also matches it.
  return !any_matches(opener_denied_, url) && any_matches(opener_allowed_, url);
}

std::string opener_refusal(std::string_view url) { return "Not allowed to open url " + std::string(url); }

}  // namespace qmd::shell

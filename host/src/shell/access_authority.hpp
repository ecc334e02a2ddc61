#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shell/permissions.hpp"
#include "shell/permissions_glob.hpp"

namespace qmd::shell {

// Where a command request comes from: the page's own origin, or a page at some other URL.
struct LocalOrigin {};
struct RemoteOrigin {
  std::string url;
};
using CommandOrigin = std::variant<LocalOrigin, RemoteOrigin>;

// The execution context of a grant: local only, or remote pages whose URL matches the glob.
struct LocalContext {};
struct RemoteContext {
  Glob url;
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

struct CommandGrant {
  ExecutionContext context;
  std::vector<Glob> windows;
  std::vector<Glob> webviews;
  std::optional<std::uint64_t> scope_id;
};

struct GrantedScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

// Command key: "plugin:<plugin>|<command>" for plugin commands, the bare name for the application's own.
struct ResolvedPermissions {
  std::map<std::string, std::vector<CommandGrant>> allowed_commands;
  std::map<std::string, std::vector<CommandGrant>> denied_commands;
  std::map<std::uint64_t, GrantedScope> command_scope;
  std::map<std::string, GrantedScope> global_scope;  // by plugin name
  bool has_app_acl = false;
};

// The window shell's own command for fetching channel data; always let through.
inline constexpr std::string_view CHANNEL_FETCH_COMMAND = "plugin:__channel__|fetch";

struct RunPluginCommand {
  std::string plugin;
  std::string command;
};
struct RunAppCommand {
  std::string name;  // one of the application's commands
};
struct RejectCommand {
  std::string message;  // "Command … not allowed by ACL" or "Command … not found"
};
using CommandDecision = std::variant<RunPluginCommand, RunAppCommand, RejectCommand>;

// Decides every command request of a web view. Immutable after construction, so concurrent use is safe.
class AccessAuthority {
 public:
  // Knows no command of the application's own until it is told them (with_app_commands).
  AccessAuthority(PermissionManifestTable manifests, ResolvedPermissions resolved);

  // The same grants for an application that carries out these commands of its own: the keys without "plugin:". The
  // shell tells it the names of the commands registered with it.
  AccessAuthority with_app_commands(std::vector<std::string> app_commands) &&;

  // The grants that let this request through, or nothing when it is refused.
  std::optional<std::vector<CommandGrant>> resolve_access(std::string_view command_key, std::string_view window_label,
                                                          std::string_view webview_label,
                                                          const CommandOrigin& origin) const;

  // The whole decision for one (authenticated) bridge request.
  CommandDecision decide(std::string_view command_key, std::string_view window_label, std::string_view webview_label,
                         const CommandOrigin& origin) const;

  // The global scope granted to a plugin, if any.
  const GrantedScope* global_scope(std::string_view plugin) const;

  // Whether the opener may open url: no denied "url" glob of its scope matches and an allowed one does.
  bool opener_allows(std::string_view url) const;

  const PermissionManifestTable& manifests() const { return manifests_; }
  const ResolvedPermissions& resolved() const { return resolved_; }

 private:
  PermissionManifestTable manifests_;
  ResolvedPermissions resolved_;
  std::vector<std::string> app_commands_;
  std::vector<Glob> opener_allowed_;
  std::vector<Glob> opener_denied_;
};

// The opener's refusal text for a URL outside its scope.
std::string opener_refusal(std::string_view url);

}  // namespace qmd::shell

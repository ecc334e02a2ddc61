#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "shell/access_authority.hpp"
#include "shell/error.hpp"
#include "shell/permissions.hpp"

namespace qmd::app {

// A capability: which permissions the listed windows (and webviews) get, locally or for remote URLs.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;  // "manifest:identifier" references
  std::vector<std::string> remote_urls;  // empty: local only
};

// The capability file compiled into the program (host/capabilities/default.json).
std::string_view default_capability_text();

std::expected<Capability, shell::Error> parse_capability(std::string_view json_text);

// Expands the capability's permissions against the manifests into granted and refused commands (keys in
// byte order) and the plugins' global scopes. Fails on an unknown reference or a window glob that does
// not parse.
std::expected<shell::ResolvedPermissions, shell::Error> resolve_permissions(
    const shell::PermissionManifestTable& manifests, const Capability& capability);

}  // namespace qmd::app

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_authority.hpp"

namespace qmd {

// The per-launch key with which the bridge script tags every request; only the script of the isolated world knows it.
class LaunchKey {
 public:
  // 16 bytes from the system's random generator.
  static LaunchKey generate();
  static LaunchKey from_bytes(const std::array<std::uint8_t, 16>& bytes) { return LaunchKey(bytes); }

  // Lower-case hexadecimal, 32 characters.
  std::string text() const;
  // Compares in constant time, so the key cannot be guessed byte by byte.
  bool matches(std::string_view text) const;

 private:
  explicit LaunchKey(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 16> bytes_;
};

// One request as the bridge script sends it: {"key": …, "cmd": "<command key>", "payload": {…}}.
struct BridgeCall {
  std::string command;
  nlohmann::json payload;  // always an object
  CommandOrigin origin;
};

// The call that a bridge message asks for, or nothing when it must be dropped without an answer (not JSON, not
// of the request's shape, or tagged with another key).
std::optional<BridgeCall> read_bridge_message(std::string_view json, std::string_view page_uri, const LaunchKey& key);

// Local when the page's address lies on the page's own origin, remote with the address otherwise.
CommandOrigin origin_of_page(std::string_view page_uri);

// The script of the isolated world: the bridge that the page reaches through DOM events, with the key built in,
// followed by the plugins' scripts, which call the host through `invoke(command, payload)`.
std::string bridge_world_script(const LaunchKey& key, std::string_view message_handler,
                                const std::vector<std::string>& plugin_scripts);

}  // namespace qmd

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_authority.hpp"

namespace qmd::shell {

// The per-launch key with which the bridge script tags every request; only the script of the isolated world knows it.
class LaunchKey {
 public:
  // 16 bytes from the system's random generator.
  static LaunchKey generate();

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

// A request that is refused before anything is carried out, with the text the page is told.
struct BridgeRefusal {
  std::string text;
};

// A message that is not from the bridge script (not JSON, not an object, or tagged with another key): it gets no
// answer at all.
struct NotFromBridge {};

using BridgeRequest = std::variant<NotFromBridge, BridgeRefusal, BridgeCall>;

// The largest bridge message taken, as JSON text: the largest real request, a token at its limit, is a quarter of it.
inline constexpr std::size_t BRIDGE_MESSAGE_LIMIT = 64 * 1024;

// What a bridge message asks for. A message with this launch's key is always a call or a refusal: a refusal when it
// holds text that is not valid UTF-16 (a lone surrogate), names no command or brings arguments that are not an
// object. A message over the size limit is refused before it is read at all, key included.
BridgeRequest read_bridge_message(std::string_view json, std::string_view page_uri, std::string_view page_origin,
                                  const LaunchKey& key);

// Local when the page's address lies on the page's own origin, remote with the address otherwise.
CommandOrigin origin_of_page(std::string_view page_uri, std::string_view page_origin);

// The names under which the page and the bridge script meet, and the bridge script's own world and handler.
struct BridgeNames {
  std::string probe_event;              // cancelled by the bridge script, so that the page knows it is there
  std::string request_event;            // the page's requests, as JSON text in the event's detail
  std::string reply_event;              // the answers, likewise
  std::string storage_restarted_event;  // the host's word that the web view's storage process was started again
  std::string script_world;             // the isolated script world that holds the bridge script
  std::string message_handler;
};

// The script of the isolated world: the bridge that the page reaches through DOM events, with the key built in,
// followed by the plugins' scripts, which call the host through `invoke(command, payload)`.
std::string bridge_world_script(const LaunchKey& key, const BridgeNames& names,
                                const std::vector<std::string>& plugin_scripts);

}  // namespace qmd::shell

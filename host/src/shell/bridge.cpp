#include "shell/bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "app/page_origin.hpp"
#include "shell/panic.hpp"

namespace qmd {

LaunchKey LaunchKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      panic(std::string("failed to generate the bridge key: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return LaunchKey(bytes);
}

std::string LaunchKey::text() const {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes_.size() * 2);
  for (std::uint8_t byte : bytes_) {
    text += DIGITS[byte >> 4];
    text += DIGITS[byte & 0xf];
  }
  return text;
}

bool LaunchKey::matches(std::string_view candidate) const {
  std::string expected = text();
  if (candidate.size() != expected.size()) return false;
  unsigned difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i)
    difference |= static_cast<unsigned char>(candidate[i]) ^ static_cast<unsigned char>(expected[i]);
  return difference == 0;
}

CommandOrigin origin_of_page(std::string_view page_uri) {
  std::string_view origin = page_uri.substr(0, page_uri.find_first_of("/?#", page_uri.find("://") + 3));
  if (page_uri.find("://") != std::string_view::npos && origin == PAGE_ORIGIN) return LocalOrigin{};
  return RemoteOrigin{std::string(page_uri)};
}

std::optional<BridgeCall> read_bridge_message(std::string_view json, std::string_view page_uri, const LaunchKey& key) {
  nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto key_member = message.find("key");
  auto command = message.find("cmd");
  if (key_member == message.end() || !key_member->is_string() || !key.matches(key_member->get<std::string>()))
    return std::nullopt;
  if (command == message.end() || !command->is_string()) return std::nullopt;
  nlohmann::json payload = nlohmann::json::object();
  if (auto member = message.find("payload"); member != message.end() && !member->is_null()) {
    if (!member->is_object()) return std::nullopt;
    payload = *member;
  }
  return BridgeCall{command->get<std::string>(), std::move(payload), origin_of_page(page_uri)};
}

std::string bridge_world_script(const LaunchKey& key, std::string_view message_handler,
                                const std::vector<std::string>& plugin_scripts) {
  // The page's world and ours share the document but no script objects: requests and replies travel as JSON text
  // in CustomEvents on the document, and the probe answers by cancelling the event.
  std::string script = R"JS((() => {
  'use strict';
  const key = )JS" + nlohmann::json(key.text()).dump() + R"JS(;
  const handler = window.webkit.messageHandlers[)JS" + nlohmann::json(std::string(message_handler)).dump() + R"JS(];
  const invoke = (cmd, payload) => handler.postMessage({ key, cmd, payload: payload ?? {} });
  document.addEventListener('quorvix:bridge', (event) => event.preventDefault());
  document.addEventListener('quorvix:bridge-request', (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (request === null || typeof request !== 'object' || typeof request.cmd !== 'string') return;
    const reply = (answer) =>
      document.dispatchEvent(new CustomEvent('quorvix:bridge-reply', { detail: JSON.stringify({ id: request.id, ...answer }) }));
    invoke(request.cmd, request.payload).then(
      (value) => reply({ ok: true, value: value ?? null }),
      (error) => reply({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }),
    );
  });
)JS";
  for (const std::string& plugin_script : plugin_scripts) script += plugin_script + "\n";
  script += "})();\n";
  return script;
}

}  // namespace qmd

/*
 * Checks and reads the messages that the isolated-world bridge script posts, and builds that
 * script. A random launch key is made once, built into the script by bridge_world_script, and
 * checked by read_bridge_message. That function caps the size, rewrites lone surrogate escapes so
 * the JSON parses, and then sorts the message into ignored, refused, or a call carrying its object
 * payload and the origin of the page.
 */
#include "shell/bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "shell/panic.hpp"

namespace qmd::shell {

LaunchKey LaunchKey::generate() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may fill fewer bytes than asked, so the loop resumes at filled until all 16 are
    // set; EINTR retries, and any other error panics.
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
    // High nibble first: byte 0xA7 becomes "a7", so the text is always 32 characters.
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

CommandOrigin origin_of_page(std::string_view page_uri, std::string_view page_origin) {
  std::string_view origin = page_uri.substr(0, page_uri.find_first_of("/?#", page_uri.find("://") + 3));
  if (page_uri.find("://") != std::string_view::npos && origin == page_origin) return LocalOrigin{};
  return RemoteOrigin{std::string(page_uri)};
}

namespace {

// JSON.stringify writes a lone surrogate of a script's text as an escape such as \ud800, which a parser of UTF-8
// JSON rejects. Such escapes become U+FFFD, so that the rest of the message can still be read.
struct SurrogatesReplaced {
  std::string json;
  bool any = false;
};

std::optional<unsigned> unicode_escape_at(std::string_view json, std::size_t at) {
  if (at + 6 > json.size() || json[at] != '\\' || json[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (char digit : json.substr(at + 2, 4)) {
    unit <<= 4;
    if (digit >= '0' && digit <= '9')
      unit |= static_cast<unsigned>(digit - '0');
    else if (digit >= 'a' && digit <= 'f')
      unit |= static_cast<unsigned>(digit - 'a' + 10);
    else if (digit >= 'A' && digit <= 'F')
      unit |= static_cast<unsigned>(digit - 'A' + 10);
    else
      return std::nullopt;
  }
  return unit;
}

SurrogatesReplaced replace_lone_surrogates(std::string_view json) {
  const auto high = [](unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto low = [](unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  SurrogatesReplaced out;
  out.json.reserve(json.size());
  for (std::size_t at = 0; at < json.size();) {
    if (json[at] != '\\') {
      out.json += json[at++];
      continue;
    }
    std::optional<unsigned> unit = unicode_escape_at(json, at);
    if (!unit) {  // any other escape, \\ among them, is taken whole
      out.json += json.substr(at, 2);
      at += 2;
      continue;
    }
    if (high(*unit)) {
      std::optional<unsigned> next = unicode_escape_at(json, at + 6);
      // A high unit followed directly by a low one is a valid pair, so all twelve characters pass
      // unchanged.
      if (next && low(*next)) {
        out.json += json.substr(at, 12);
        at += 12;
        continue;
      }
    }
    if (high(*unit) || low(*unit)) {
      out.json += "\\ufffd";
      out.any = true;
    } else {
      out.json += json.substr(at, 6);
    }
    at += 6;
  }
  return out;
}

}  // namespace

BridgeRequest read_bridge_message(std::string_view json, std::string_view page_uri, std::string_view page_origin,
                                  const LaunchKey& key) {
  // Measured before anything is parsed: a huge message costs the main thread no parsing.
  if (json.size() > BRIDGE_MESSAGE_LIMIT)
    return BridgeRefusal{"invalid request: the message is larger than " + std::to_string(BRIDGE_MESSAGE_LIMIT) +
                         " bytes"};
  // Replaced before parsing, so a keyed message holding a lone surrogate still parses and can be
  // refused with a reason instead of ignored.
  SurrogatesReplaced readable = replace_lone_surrogates(json);
  // With exceptions off, malformed JSON yields a discarded value, which is not an object, so the
  // message is ignored instead of throwing.
  nlohmann::json message = nlohmann::json::parse(readable.json, nullptr, false);
  if (!message.is_object()) return NotFromBridge{};
  auto key_member = message.find("key");
  if (key_member == message.end() || !key_member->is_string() || !key.matches(key_member->get<std::string>()))
    return NotFromBridge{};
  // Checked only after the key, so a message without this launch's key is never answered, even
  // when it holds a surrogate.
  if (readable.any) return BridgeRefusal{"invalid request: it holds text that is not valid UTF-16 (a lone surrogate)"};
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string())
    return BridgeRefusal{"invalid request: the command must be a text"};
  nlohmann::json payload = nlohmann::json::object();
  // A missing or null payload becomes an empty object; a present payload that is not an object is
  // refused.
  if (auto member = message.find("payload"); member != message.end() && !member->is_null()) {
    if (!member->is_object())
      return BridgeRefusal{"invalid args for command `" + command->get<std::string>() +
                           "`: the arguments must be an object"};
    payload = *member;
  }
  return BridgeCall{command->get<std::string>(), std::move(payload), origin_of_page(page_uri, page_origin)};
}

std::string bridge_world_script(const LaunchKey& key, const BridgeNames& names,
                                const std::vector<std::string>& plugin_scripts) {
  // JSON string literals are valid JavaScript string literals, so each name enters the script
  // quoted and escaped.
  const auto text = [](const std::string& value) { return nlohmann::json(value).dump(); };
  // The page's world and ours share the document but no script objects: requests and replies travel as JSON text
  // in CustomEvents on the document, and the probe answers by cancelling the event.
  std::string script = R"JS((() => {
  'use strict';
  const key = )JS" + nlohmann::json(key.text()).dump() +
                       R"JS(;
  const handler = window.webkit.messageHandlers[)JS" +
                       text(names.message_handler) + R"JS(];
  // The host answers every request that it carries out or refuses: with a value (null at the least) or an error.
  // A request it dropped resolves with nothing, which must never pass for success.
  const invoke = async (cmd, payload) => {
    const value = await handler.postMessage({ key, cmd, payload: payload ?? {} });
    if (value === undefined) throw new Error('The desktop host did not answer the request.');
    return value;
  };
  document.addEventListener()JS" +
                       text(names.probe_event) + R"JS(, (event) => event.preventDefault());
  document.addEventListener()JS" +
                       text(names.request_event) + R"JS(, (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (request === null || typeof request !== 'object') return;
    const reply = (answer) =>
      document.dispatchEvent(new CustomEvent()JS" +
                       text(names.reply_event) + R"JS(, { detail: JSON.stringify({ id: request.id, ...answer }) }));
    invoke(request.cmd, request.payload).then(
      (value) => reply({ ok: true, value }),
      (error) => reply({ ok: false, error: String(error && error.message !== undefined ? error.message : error) }),
    );
  });
)JS";
  // Plugin scripts go inside the enclosing function, before it closes, so they share its key and
  // invoke bindings; each is followed by a newline so the next one starts on its own line.
  for (const std::string& plugin_script : plugin_scripts) script += plugin_script + "\n";
  script += "})();\n";
  return script;
}

}  // namespace qmd::shell

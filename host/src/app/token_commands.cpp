/*
 * Exposes a SecretStore to the page as three bridge commands that share one CallQueue, so reads,
 * writes and clears of the token run in turn, off the calling thread. store_token's argument is
 * checked before it is queued, so a bad argument is refused at once instead of waiting behind
 * keyring calls. Each store result becomes a bridge answer: the token or null for a read, null for
 * a write or clear, or the refusal's message.
 */
#include "app/token_commands.hpp"

#include <expected>
#include <utility>

#include "app/bridge_names.hpp"
#include "shell/call_queue.hpp"

namespace qmd::app {
namespace {

using shell::answer_error;
using shell::answer_value;
using shell::BridgeAnswer;

// The checks run in order: a string, then at most TOKEN_SIZE_LIMIT bytes, then no NUL. For
// example, a 20000-byte text fails the size check, since 20000 > 16384.
std::expected<std::string, shell::Error> valid_token(const nlohmann::json& payload) {
  const std::string prefix = "invalid args `" + std::string(BRIDGE_TOKEN_ARGUMENT) + "` for command `" +
                             std::string(BRIDGE_STORE_TOKEN_COMMAND) + "`: ";
  auto token = payload.find(BRIDGE_TOKEN_ARGUMENT);
  if (token == payload.end() || !token->is_string())
    return std::unexpected(shell::Error{prefix + "a text is required"});
  // The size counts bytes of the text as stored, not characters.
  const std::string& text = token->get_ref<const std::string&>();
  if (text.size() > TOKEN_SIZE_LIMIT)
    return std::unexpected(
        shell::Error{prefix + "the token is larger than " + std::to_string(TOKEN_SIZE_LIMIT) + " bytes"});
  // The keyring takes the token as a C string: a NUL would cut it short and a different token would be kept.
  if (text.find('\0') != std::string::npos)
    return std::unexpected(shell::Error{prefix + "the token holds the character U+0000"});
  return text;
}

// The answer of a store call: its value, or its refusal's text.
template <class T, class Answer>
BridgeAnswer answer_of(const std::expected<T, shell::Error>& done, Answer answer) {
  // answer turns the store's value into the bridge answer, and a refusal always becomes an error
  // carrying its message.
  return done ? answer(*done) : answer_error(done.error().message);
}
// Write and clear have no value to give back, so success is answered as null.
BridgeAnswer answer_of(const std::expected<void, shell::Error>& done) {
  return done ? answer_value(nullptr) : answer_error(done.error().message);
}

}  // namespace

std::map<std::string, shell::AppCommand> token_commands(std::shared_ptr<SecretStore> store,
                                                        std::chrono::milliseconds limit) {
  // Created once per call of token_commands and captured by all three handlers; this shared queue
  // is what keeps their calls in one sequence.
  auto queue = std::make_shared<shell::CallQueue>(
      "secret-store", limit, "The keyring did not answer in time; it may be locked and waiting for its password.");
  std::map<std::string, shell::AppCommand> commands;
  commands[std::string(BRIDGE_READ_TOKEN_COMMAND)] = [store, queue](const nlohmann::json&, shell::BridgeReply reply) {
    queue->push(
        [store] {
          return answer_of(store->read(), [](const std::optional<std::string>& token) {
            // An absent token goes to the page as JSON null and a stored one as a string.
            return answer_value(token ? nlohmann::json(*token) : nlohmann::json(nullptr));
          });
        },
        std::move(reply));
  };
  commands[std::string(BRIDGE_STORE_TOKEN_COMMAND)] = [store, queue](const nlohmann::json& payload,
                                                                     shell::BridgeReply reply) {
    std::expected<std::string, shell::Error> token = valid_token(payload);
    // A bad argument is answered on the spot and never reaches the queue.
    if (!token) return reply(answer_error(token.error().message));
    // The validated token is moved into the job, so it lives until the queued write runs.
    queue->push([store, token = std::move(*token)] { return answer_of(store->write(token)); }, std::move(reply));
  };
  // Like read_token, clear_token ignores its payload.
  commands[std::string(BRIDGE_CLEAR_TOKEN_COMMAND)] = [store, queue](const nlohmann::json&, shell::BridgeReply reply) {
    queue->push([store] { return answer_of(store->clear()); }, std::move(reply));
  };
  return commands;
}

}  // namespace qmd::app

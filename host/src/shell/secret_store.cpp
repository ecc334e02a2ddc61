/*
 * Keeps the supplier token in the desktop's Secret Service through libsecret, under one schema
 * attribute "entry". Items searches for the program's items and asks for them to be unlocked, and
 * its unlocked() turns any item that stays locked into a SecretStoreError. LibsecretStore builds
 * its read and clear on Items, while write stores directly under the same attribute.
 * secret_store_commands checks the payload on the calling thread and answers malformed or unknown
 * commands at once. It queues the rest on one CallQueue, where a SecretStoreError becomes an error
 * answer.
 */
#include "shell/secret_store.hpp"

#include <libsecret/secret.h>

#include <vector>

#include "shell/call_queue.hpp"

namespace qmd {
namespace {

// A function-local static, so that the schema's address stays the same for every libsecret call.
// The attribute list ends with a nullptr name.
const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "app.quorvix.merchant.SupplierToken",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* ENTRY = "supplier-session";

// libsecret's own lookup gives no token at all when the unlock prompt was cancelled or could not be shown, as if none
// were stored; a search still finds the item, locked, and that is a refusal.
constexpr const char* LOCKED_TEXT = "The keyring that holds the sign-in is locked and was not unlocked.";

// Prefers libsecret's message over the fallback and frees the GError before throwing, so that no
// path leaks it.
[[noreturn]] void fail(GError* error, const char* fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  throw SecretStoreError{text};
}

// The program's items in the keyring, each unlocked if the keyring would unlock it.
class Items {
 public:
  explicit Items(SecretSearchFlags flags) {
    GError* error = nullptr;
    // An unreachable service throws before any search is made.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (service == nullptr) fail(error, "The secret service could not be reached.");
    // The search matches only items whose "entry" attribute equals ENTRY.
    GHashTable* attributes = secret_attributes_build(token_schema(), "entry", ENTRY, nullptr);
    items_ = secret_service_search_sync(service, token_schema(), attributes,
                                        static_cast<SecretSearchFlags>(flags | SECRET_SEARCH_UNLOCK), nullptr,
                                        &error);
    g_hash_table_unref(attributes);
    g_object_unref(service);
    // This is reached only when error is set, so the empty fallback is never the text that gets
    // thrown.
    if (error != nullptr) fail(error, "");
  }
  ~Items() { g_list_free_full(items_, g_object_unref); }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;

  // The items, each of them unlocked; they live as long as this value does.
  std::vector<SecretItem*> unlocked() const& {
    // Throws as soon as it meets a locked item, so callers never get a partial list.
    std::vector<SecretItem*> found;
    for (GList* item = items_; item != nullptr; item = item->next) {
      if (secret_item_get_locked(SECRET_ITEM(item->data))) throw SecretStoreError{LOCKED_TEXT};
      found.push_back(SECRET_ITEM(item->data));
    }
    return found;
  }
  // Deleted for temporaries, because the pointers would dangle once the temporary Items frees its
  // list.
  std::vector<SecretItem*> unlocked() && = delete;

 private:
  GList* items_ = nullptr;
};

class LibsecretStore final : public SecretStore {
 public:
  std::optional<std::string> read() override {
    // LOAD_SECRETS makes the search fetch the secrets, so that secret_item_get_secret below has a
    // value to return.
    Items found(SECRET_SEARCH_LOAD_SECRETS);
    std::vector<SecretItem*> items = found.unlocked();
    // An empty list means nothing is stored, which is distinct from a locked keyring; that case
    // has already thrown.
    if (items.empty()) return std::nullopt;
    SecretValue* value = secret_item_get_secret(items.front());
    if (value == nullptr) throw SecretStoreError{"The keyring did not hand over the sign-in."};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // Built from pointer and length, so the token is copied whole, bytes included.
    std::string token(bytes, length);
    secret_value_unref(value);
    return token;
  }

  void write(const std::string& token) override {
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT,
                                                 "Quorvix Merchant Desktop supplier sign-in", token.c_str(),
                                                 nullptr, &error, "entry", ENTRY, nullptr);
    if (!stored || error != nullptr) fail(error, "The secret service did not store the sign-in.");
  }

  void clear() override {
    // SECRET_SEARCH_ALL returns every matching item, so that duplicates are removed too.
    Items found(SECRET_SEARCH_ALL);
    for (SecretItem* item : found.unlocked()) {
      GError* error = nullptr;
      if (!secret_item_delete_sync(item, nullptr, &error)) fail(error, "The keyring did not remove the sign-in.");
    }
  }
};

// Returns the refusal text, or nothing when the payload is acceptable. For example, a 20000-byte
// token exceeds the 16384-byte limit and is refused.
std::optional<std::string> invalid_token(const nlohmann::json& payload) {
  const std::string prefix = "invalid args `token` for command `store_token`: ";
  auto token = payload.find("token");
  if (token == payload.end() || !token->is_string()) return prefix + "a text is required";
  const std::string& text = token->get_ref<const std::string&>();
  if (text.size() > TOKEN_SIZE_LIMIT)
    return prefix + "the token is larger than " + std::to_string(TOKEN_SIZE_LIMIT) + " bytes";
  // The keyring takes the token as a C string: a NUL would cut it short and a different token would be kept.
  if (text.find('\0') != std::string::npos) return prefix + "the token holds the character U+0000";
  return std::nullopt;
}

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

AppCommandHandler secret_store_commands(std::shared_ptr<SecretStore> store, std::chrono::milliseconds limit) {
  auto queue = std::make_shared<CallQueue>(
      "secret-store", limit, "The keyring did not answer in time; it may be locked and waiting for its password.");
  // Each copy of the handler shares the same queue and store, and every queued call keeps the
  // store alive.
  return [store = std::move(store), queue](std::string_view command, const nlohmann::json& payload,
                                           BridgeReply reply) {
    QueuedCall work;
    if (command == "read_token") {
      work = [store] {
        std::optional<std::string> token = store->read();
        return answer_value(token ? nlohmann::json(*token) : nlohmann::json(nullptr));
      };
    } else if (command == "store_token") {
      // A bad payload is answered immediately without entering the queue.
      if (std::optional<std::string> invalid = invalid_token(payload)) return reply(answer_error(*invalid));
      // Copies the token out of the payload, because the payload reference ends once this handler
      // returns.
      work = [store, token = payload.at("token").get<std::string>()] {
        store->write(token);
        return answer_value(nullptr);
      };
    } else if (command == "clear_token") {
      work = [store] {
        store->clear();
        return answer_value(nullptr);
      };
    } else {
      // An unknown command is answered at once, so that the reply is still sent exactly once.
      return reply(answer_error("Command " + std::string(command) + " not found"));
    }
    queue->push(
        [work = std::move(work)] {
          try {
            return work();
          } catch (const SecretStoreError& error) {
            return answer_error(error.text);
          }
        },
        std::move(reply));
  };
}

}  // namespace qmd

#include "shell/secret_store.hpp"

#include <libsecret/secret.h>

namespace qmd {
namespace {

const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "app.quorvix.merchant.SupplierToken",
      SECRET_SCHEMA_NONE,
      {{"entry", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* ENTRY = "supplier-session";

[[noreturn]] void fail(GError* error, const char* fallback) {
  std::string text = error != nullptr ? error->message : fallback;
  g_clear_error(&error);
  throw SecretStoreError{text};
}

class LibsecretStore final : public SecretStore {
 public:
  std::optional<std::string> read() override {
    GError* error = nullptr;
    gchar* token = secret_password_lookup_sync(token_schema(), nullptr, &error, "entry", ENTRY, nullptr);
    if (error != nullptr) fail(error, "");
    if (token == nullptr) return std::nullopt;
    std::string text(token);
    secret_password_free(token);
    return text;
  }

  void write(const std::string& token) override {
    GError* error = nullptr;
    gboolean stored = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT,
                                                 "Quorvix Merchant Desktop supplier sign-in", token.c_str(), nullptr,
                                                 &error, "entry", ENTRY, nullptr);
    if (!stored || error != nullptr) fail(error, "The secret service did not store the sign-in.");
  }

  void clear() override {
    GError* error = nullptr;
    secret_password_clear_sync(token_schema(), nullptr, &error, "entry", ENTRY, nullptr);
    if (error != nullptr) fail(error, "");
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_system_secret_store() { return std::make_unique<LibsecretStore>(); }

CommandHandler secret_store_commands(std::shared_ptr<SecretStore> store) {
  return [store = std::move(store)](std::string_view command, const nlohmann::json& payload,
                                    const AppContext&) -> std::optional<BridgeAnswer> {
    try {
      if (command == "read_token") {
        std::optional<std::string> token = store->read();
        return answer_value(token ? nlohmann::json(*token) : nlohmann::json(nullptr));
      }
      if (command == "store_token") {
        auto token = payload.find("token");
        if (token == payload.end() || !token->is_string())
          return answer_error("invalid args `token` for command `store_token`: a text is required");
        store->write(token->get<std::string>());
        return answer_value(nullptr);
      }
      if (command == "clear_token") {
        store->clear();
        return answer_value(nullptr);
      }
    } catch (const SecretStoreError& error) {
      return answer_error(error.text);
    }
    return std::nullopt;
  };
}

}  // namespace qmd

#pragma once

#include <memory>
#include <optional>
#include <string>

#include "shell/shell_app.hpp"

namespace qmd {

// A refusal of the secret store, with the text the page is told.
struct SecretStoreError {
  std::string text;
};

// The one secret the page keeps: the supplier's bearer token. Every call may wait for the store; never call it
// on the main thread. Failures throw SecretStoreError.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> read() = 0;
  virtual void write(const std::string& token) = 0;
  virtual void clear() = 0;
};

// The desktop's Secret Service (through libsecret), under a schema of the program's own.
std::unique_ptr<SecretStore> make_system_secret_store();

// The application commands read_token, store_token ({"token": text}) and clear_token over a store.
CommandHandler secret_store_commands(std::shared_ptr<SecretStore> store);

}  // namespace qmd

#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shell/error.hpp"

namespace qmd::app {

// The one secret the page keeps: the supplier's bearer token. Every call may wait for the store (an unlock prompt
// waits on the user). A refusal, a keyring that stays locked among them, is an Error with the text the page is told.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // Nothing when no token is stored.
  virtual std::expected<std::optional<std::string>, shell::Error> read() = 0;
  virtual std::expected<void, shell::Error> write(const std::string& token) = 0;
  virtual std::expected<void, shell::Error> clear() = 0;
};

// The desktop's Secret Service (through libsecret), under a schema of the program's own.
std::unique_ptr<SecretStore> make_system_secret_store();

}  // namespace qmd::app

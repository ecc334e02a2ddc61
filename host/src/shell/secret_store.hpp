#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "shell/shell_app.hpp"

namespace qmd {

// A refusal of the secret store, with the text the page is told.
struct SecretStoreError {
  std::string text;
};

// The one secret the page keeps: the supplier's bearer token. Every call may wait for the store (an unlock prompt
// waits on the user), so calls run on a thread of their own. Failures, a keyring that stays locked among them,
// throw SecretStoreError.
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual std::optional<std::string> read() = 0;
  virtual void write(const std::string& token) = 0;
  virtual void clear() = 0;
};

// The desktop's Secret Service (through libsecret), under a schema of the program's own.
std::unique_ptr<SecretStore> make_system_secret_store();

// How long a call to the store may take before the page is told it failed: room for a user to answer the keyring's
// unlock prompt, and a bound on how long a store that never answers keeps a sync waiting for the token.
inline constexpr std::chrono::seconds SECRET_STORE_TIME_LIMIT{30};
// A bearer token is a few kilobytes; this leaves room for the largest while keeping junk out of the keyring.
inline constexpr std::size_t TOKEN_SIZE_LIMIT = 16 * 1024;

// The application commands read_token, store_token ({"token": text}) and clear_token over a store. They run one at a
// time in the order they came, on one thread of their own, and each is answered within the limit. A call that is
// still running when its time is up is left to finish, its answer dropped: cancelling a keyring call while its
// unlock prompt is open leaves libsecret waiting for ever and ends gnome-keyring-daemon, whereas the prompt left
// open still lets the user unlock the keyring for the calls that follow.
AppCommandHandler secret_store_commands(std::shared_ptr<SecretStore> store,
                                        std::chrono::milliseconds limit = SECRET_STORE_TIME_LIMIT);

}  // namespace qmd

#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "app/secret_store.hpp"
#include "shell/app_command.hpp"

namespace qmd::app {

// How long a call to the store may take before the page is told it failed: room for a user to answer the keyring's
// unlock prompt, and a bound on how long a store that never answers keeps a sync waiting for the token.
inline constexpr std::chrono::seconds SECRET_STORE_TIME_LIMIT{30};
// A bearer token is a few kilobytes; this leaves room for the largest while keeping junk out of the keyring.
inline constexpr std::size_t TOKEN_SIZE_LIMIT = 16 * 1024;

// The application commands read_token, store_token ({"token": text}) and clear_token over a store, by name. They run
// one at a time in the order they came, on one thread of their own, and each is answered within the limit. A call
// that is still running when its time is up is left to finish, its answer dropped: cancelling a keyring call while
// its unlock prompt is open leaves libsecret waiting for ever and ends gnome-keyring-daemon, whereas the prompt left
// open still lets the user unlock the keyring for the calls that follow.
std::map<std::string, shell::AppCommand> token_commands(std::shared_ptr<SecretStore> store,
                                                        std::chrono::milliseconds limit = SECRET_STORE_TIME_LIMIT);

}  // namespace qmd::app

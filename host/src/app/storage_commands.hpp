#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "shell/application.hpp"

namespace qmd::app {

// A file system that does not answer (a lost network mount) must not keep a save waiting for ever.
inline constexpr std::chrono::seconds STORAGE_ROOM_TIME_LIMIT{5};

// The application command check_storage_room ({"bytes": the size of the text the page is about to store}): answers
// null when the file system of data_dir has room for it with the web view's margin, and refuses with the reason
// otherwise. The web view takes writes it cannot keep without a word to the page, so the page asks before each one.
// Calls run one at a time on a thread of their own, in the order they came.
std::map<std::string, shell::AppCommand> storage_commands(std::filesystem::path data_dir,
                                                          std::chrono::milliseconds limit = STORAGE_ROOM_TIME_LIMIT);

}  // namespace qmd::app

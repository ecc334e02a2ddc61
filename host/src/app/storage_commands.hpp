#pragma once

#include <chrono>
#include <map>
#include <string>

#include "shell/app_command.hpp"
#include "shell/data_folder.hpp"

namespace qmd::app {

// A file system that does not answer (a lost network mount) must not keep a save waiting for ever.
inline constexpr std::chrono::seconds STORAGE_ROOM_TIME_LIMIT{5};

// The application command check_storage_room ({"bytes": the size of the text the page is about to store}): answers
// null when the file system of the data folder has room for it with the web view's margin, {"folder_gone": its
// path} when the folder was removed or replaced since the program took it (the web view's writes would land in
// files no later start sees), and refuses with the reason otherwise. The web view takes writes it cannot keep
// without a word to the page, so the page asks before each one. Calls run one at a time on a thread of their own,
// in the order they came.
std::map<std::string, shell::AppCommand> storage_commands(shell::DataFolder data_folder,
                                                          std::chrono::milliseconds limit = STORAGE_ROOM_TIME_LIMIT);

}  // namespace qmd::app

#include "app/storage_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "shell/call_queue.hpp"
#include "shell/disk_room.hpp"
#include "shell/display_text.hpp"

namespace qmd::app {

std::map<std::string, shell::AppCommand> storage_commands(shell::DataFolder data_folder,
                                                          std::chrono::milliseconds limit) {
  auto queue = std::make_shared<shell::CallQueue>("storage-room", limit,
                                                  "The data folder's file system did not answer in time.");
  std::map<std::string, shell::AppCommand> commands;
  commands["check_storage_room"] = [folder = std::move(data_folder), queue](const nlohmann::json& payload,
                                                                            shell::BridgeReply reply) {
    auto bytes = payload.find("bytes");
    if (bytes == payload.end() || !bytes->is_number_unsigned())
      return reply(shell::answer_error(
          "invalid args `bytes` for command `check_storage_room`: a whole number of at least 0 is required"));
    queue->push(
        [folder, size = bytes->get<std::uint64_t>()] {
          if (!folder.in_place()) return shell::answer_value({{"folder_gone", shell::path_text(folder.path())}});
          auto room = shell::room_for(folder.path(), size);
          return room ? shell::answer_value(nullptr) : shell::answer_error(room.error().message);
        },
        std::move(reply));
  };
  return commands;
}

}  // namespace qmd::app

/*
 * Builds the single check_storage_room command over the program's data folder. The handler checks
 * the bytes argument on the calling thread and answers bad input at once. Valid calls go onto one
 * shared CallQueue, whose job first checks that the folder is still in place and then asks
 * room_for whether that many bytes fit.
 */
#include "app/storage_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "app/bridge_names.hpp"
#include "shell/call_queue.hpp"
#include "shell/disk_room.hpp"
#include "shell/display_text.hpp"

namespace qmd::app {

std::map<std::string, shell::AppCommand> storage_commands(shell::DataFolder data_folder,
                                                          std::chrono::milliseconds limit) {
  // One queue per call of storage_commands, captured by the handler, so every check it runs shares
  // this order and this time limit.
  auto queue = std::make_shared<shell::CallQueue>("storage-room", limit,
                                                  "The data folder's file system did not answer in time.");
  std::map<std::string, shell::AppCommand> commands;
  commands[std::string(BRIDGE_CHECK_STORAGE_ROOM_COMMAND)] =
      [folder = std::move(data_folder), queue](const nlohmann::json& payload, shell::BridgeReply reply) {
        auto bytes = payload.find(BRIDGE_BYTES_ARGUMENT);
        // A missing key, a string, a fraction or a negative number is refused here; only a JSON
        // unsigned integer passes.
        if (bytes == payload.end() || !bytes->is_number_unsigned())
          return reply(shell::answer_error("invalid args `" + std::string(BRIDGE_BYTES_ARGUMENT) + "` for command `" +
                                           std::string(BRIDGE_CHECK_STORAGE_ROOM_COMMAND) +
                                           "`: a whole number of at least 0 is required"));
        queue->push(
            [folder, size = bytes->get<std::uint64_t>()] {
              // A folder that is no longer in place is answered as a value rather than an error,
              // so the page can tell it apart from a lack of room.
              if (!folder.in_place())
                return shell::answer_value({{BRIDGE_FOLDER_GONE_ANSWER, shell::path_text(folder.path())}});
              auto room = shell::room_for(folder.path(), size);
              return room ? shell::answer_value(nullptr) : shell::answer_error(room.error().message);
            },
            std::move(reply));
      };
  return commands;
}

}  // namespace qmd::app

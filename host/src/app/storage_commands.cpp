#include "app/storage_commands.hpp"

#include <cstdint>
#include <memory>
#include <utility>

#include "shell/call_queue.hpp"
#include "shell/disk_room.hpp"

namespace qmd::app {

std::map<std::string, shell::AppCommand> storage_commands(std::filesystem::path data_dir,
                                                          std::chrono::milliseconds limit) {
  auto queue = std::make_shared<shell::CallQueue>("storage-room", limit,
                                                  "The data folder's file system did not answer in time.");
  std::map<std::string, shell::AppCommand> commands;
  commands["check_storage_room"] = [dir = std::move(data_dir), queue](const nlohmann::json& payload,
                                                                      shell::BridgeReply reply) {
    auto bytes = payload.find("bytes");
    if (bytes == payload.end() || !bytes->is_number_unsigned())
      return reply(shell::answer_error(
          "invalid args `bytes` for command `check_storage_room`: a whole number of at least 0 is required"));
    queue->push(
        [dir, size = bytes->get<std::uint64_t>()] {
          auto room = shell::room_for(dir, size);
          return room ? shell::answer_value(nullptr) : shell::answer_error(room.error().message);
        },
        std::move(reply));
  };
  return commands;
}

}  // namespace qmd::app

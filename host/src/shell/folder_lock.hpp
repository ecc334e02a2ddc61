#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/data_folder.hpp"
#include "shell/panic.hpp"

namespace qmd::shell {

// How long a later start waits for the running program to bring its window to the front.
inline constexpr std::chrono::seconds LATER_START_ANSWER_LIMIT{10};

// Brings the program's windows to the front for a later start on its folder that the desktop made with this
// start-up notification id (empty: it had none). Called on the lock's own thread; calls done once, from any thread,
// when they are in front.
using PresentWindows = std::function<void(std::string startup_id, std::function<void()> done)>;

// The claim of one program on its data folder, held until the value is gone (at the latest when the process ends).
// Two programs on one folder would each have their own web view storage process writing the same databases, and the
// one writing last would silently undo the other's saves.
//
// The claim is two locked files with a socket each in a folder of this user's runtime folder that only this user
// may enter: one named after the folder itself (its device and number), so that no spelling, link or mount of its
// path reaches it a second time, and one named after the folder's canonical path, so that nothing done to the folder
// on the disk lifts it. The locks live with the process; a later start reaches the holder through the socket of the
// claim it found held.
class FolderLock {
 public:
  // The claim on folder, kept in runtime_root (the user's runtime folder). When another process holds it, that process
  // is asked to bring its windows to the front for this start (with startup_id) and the answer is nothing once it
  // has. An Error when the folder of claims is open to other users, the claim is held by another user's process, or
  // its holder does not answer within `limit`: every wait, for the holder's socket too, ends by then.
  static std::expected<std::optional<FolderLock>, Error> take(
      const DataFolder& folder, const std::filesystem::path& runtime_root, const std::string& startup_id,
      std::chrono::milliseconds limit = LATER_START_ANSWER_LIMIT);

  // Answers each later start on the folder from now on, one at a time on a thread of the lock's own.
  void answer_later_starts(PresentWindows present);

  FolderLock(FolderLock&&) noexcept;
  FolderLock& operator=(FolderLock&&) noexcept;
  ~FolderLock();

 private:
  struct Claim;
  explicit FolderLock(std::unique_ptr<Claim> claim);
  std::unique_ptr<Claim> claim_;
};

}  // namespace qmd::shell

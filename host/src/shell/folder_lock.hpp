#pragma once

#include <chrono>
#include <expected>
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
// The claim is an abstract Unix socket named after the folder's canonical path: it lives with the process and
// nothing on the disk can remove it, whatever becomes of the folder. A later start reaches the holder through it.
class FolderLock {
 public:
  // The claim on folder. When another process of this user holds it, that process is asked to bring its windows to
  // the front for this start (with startup_id) and the answer is nothing once it has. An Error when the claim is
  // held by another user's process, or its holder does not answer within `limit`.
  static std::expected<std::optional<FolderLock>, Error> take(
      const DataFolder& folder, const std::string& startup_id,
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

#pragma once

#include <expected>
#include <filesystem>
#include <optional>

#include "shell/panic.hpp"

namespace qmd::shell {

// The claim of one program on its data folder, held until the value is gone (at the latest when the process ends).
// Two programs on one folder would each have their own web view storage process writing the same databases, and the
// one writing last would silently undo the other's saves.
class FolderLock {
 public:
  // The claim on dir; nothing when another process holds it; an Error when the lock file cannot be made.
  static std::expected<std::optional<FolderLock>, Error> take(const std::filesystem::path& dir);

  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock();

 private:
  explicit FolderLock(int file) : file_(file) {}
  int file_ = -1;
};

}  // namespace qmd::shell

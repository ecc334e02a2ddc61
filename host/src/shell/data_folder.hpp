#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>

#include "shell/descriptor.hpp"
#include "shell/panic.hpp"

namespace qmd::shell {

// Which folder on the disk a folder is, however its path is spelled, linked or mounted.
struct FolderId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderId&) const = default;
};

// A folder of user data as the program took it at start: its place, and which folder on the disk was there then.
// The web view's storage process keeps its databases open, so once the folder is removed or replaced its writes
// go on "succeeding" into files that no later start can see.
class DataFolder {
 public:
  // Makes dir, together with any missing folder above it, and notes which folder it is. The folder holds the user's
  // library, so it is private to the user (0700), one made by an earlier build too. An Error with the system's text
  // and the place when it cannot be made so.
  static std::expected<DataFolder, Error> make(const std::filesystem::path& dir);

  const std::filesystem::path& path() const { return path_; }
  // The folder that was at path at start; no other folder gets its number while this program runs.
  FolderId id() const { return id_; }
  // Whether path still names the folder that was there at start: not once it was removed, or replaced by another.
  bool in_place() const;

 private:
  DataFolder(std::filesystem::path path, FolderId id, std::shared_ptr<const Descriptor> opened)
      : path_(std::move(path)), id_(id), opened_(std::move(opened)) {}
  std::filesystem::path path_;
  FolderId id_;
  // The folder held open: a file system gives a removed folder's number to the next one made, unless the old one is
  // still open somewhere.
  std::shared_ptr<const Descriptor> opened_;
};

}  // namespace qmd::shell

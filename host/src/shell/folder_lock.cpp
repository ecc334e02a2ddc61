#include "shell/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace qmd::shell {

// The lock is on an open file description: close-on-exec keeps the web view's helper processes from holding it on
// after the program has ended.
std::expected<std::optional<FolderLock>, Error> FolderLock::take(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / "instance.lock";
  int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (file < 0) return std::unexpected(Error{std::string(std::strerror(errno)) + ": " + path.string()});
  if (::flock(file, LOCK_EX | LOCK_NB) != 0) {
    int code = errno;
    ::close(file);
    if (code == EWOULDBLOCK) return std::optional<FolderLock>();
    return std::unexpected(Error{std::string(std::strerror(code)) + ": " + path.string()});
  }
  return std::optional<FolderLock>(FolderLock(file));
}

FolderLock::FolderLock(FolderLock&& other) noexcept : file_(std::exchange(other.file_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (file_ >= 0) ::close(file_);
    file_ = std::exchange(other.file_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (file_ >= 0) ::close(file_);
}

}  // namespace qmd::shell

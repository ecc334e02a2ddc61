#include "shell/disk_room.hpp"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "shell/display_text.hpp"

namespace qmd::shell {

std::expected<void, Error> room_for(const std::filesystem::path& dir, std::uint64_t bytes) {
  struct statvfs figures {};
  if (::statvfs(dir.c_str(), &figures) != 0) {
    // The fault's text is taken first: writing the path out may change errno.
    const std::string fault = std::strerror(errno);
    return std::unexpected(Error{fault + ": " + path_text(dir)});
  }
  // What an unprivileged user may still write: the web view's processes are ours, not root's reserve.
  const std::uint64_t free = static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
  constexpr std::uint64_t most = (std::numeric_limits<std::uint64_t>::max() - STORAGE_HEADROOM) / STORAGE_WRITE_FACTOR;
  const std::uint64_t needed =
      bytes > most ? std::numeric_limits<std::uint64_t>::max() : STORAGE_HEADROOM + STORAGE_WRITE_FACTOR * bytes;
  if (free >= needed) return {};
  return std::unexpected(Error{std::string(std::strerror(ENOSPC)) + ": " + path_text(dir) + " (" +
                               std::to_string(free) + " bytes free, " + std::to_string(needed) + " needed)"});
}

}  // namespace qmd::shell

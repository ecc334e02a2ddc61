#include "shell/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "shell/display_text.hpp"

namespace qmd::shell {
namespace {

constexpr mode_t PRIVATE_FOLDER = 0700;

// The fault's text is taken first: writing the path out may change errno.
Error system_fault(const std::filesystem::path& place) {
  const std::string fault = std::strerror(errno);
  return Error{fault + ": " + path_text(place)};
}

}  // namespace

std::expected<DataFolder, Error> DataFolder::make(const std::filesystem::path& dir) {
  std::error_code failure;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), failure);
  if (failure) return std::unexpected(Error{failure.message() + ": " + path_text(dir)});
  if (::mkdir(dir.c_str(), PRIVATE_FOLDER) != 0 && errno != EEXIST) return std::unexpected(system_fault(dir));
  const int opened = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return std::unexpected(system_fault(dir));
  auto held = shared_descriptor(opened);
  struct stat taken {};
  if (::fstat(opened, &taken) != 0) return std::unexpected(system_fault(dir));
  // Set on the folder opened, not on whatever the path names by now; a umask may also have left it short of 0700.
  if ((taken.st_mode & 07777) != PRIVATE_FOLDER && ::fchmod(opened, PRIVATE_FOLDER) != 0)
    return std::unexpected(system_fault(dir));
  return DataFolder(dir, FolderId{taken.st_dev, taken.st_ino}, std::move(held));
}

bool DataFolder::in_place() const {
  struct stat now {};
  return ::stat(path_.c_str(), &now) == 0 && FolderId{now.st_dev, now.st_ino} == id_;
}

}  // namespace qmd::shell

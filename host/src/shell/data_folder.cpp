#include "shell/data_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

namespace qmd::shell {

std::expected<DataFolder, Error> DataFolder::make(const std::filesystem::path& dir) {
  std::error_code failure;
  std::filesystem::create_directories(dir, failure);
  if (failure) return std::unexpected(Error{failure.message() + ": " + dir.string()});
  const int opened = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return std::unexpected(Error{std::string(std::strerror(errno)) + ": " + dir.string()});
  return DataFolder(dir, std::shared_ptr<const int>(new int(opened), [](const int* fd) {
                      ::close(*fd);
                      delete fd;
                    }));
}

bool DataFolder::in_place() const {
  struct stat now {};
  struct stat taken {};
  return ::stat(path_.c_str(), &now) == 0 && ::fstat(*opened_, &taken) == 0 && now.st_dev == taken.st_dev &&
         now.st_ino == taken.st_ino;
}

}  // namespace qmd::shell

#pragma once

#include <unistd.h>

#include <memory>
#include <utility>

namespace qmd::shell {

// A file descriptor owned by one value.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// An open descriptor shared by the values that copy it, closed when the last of them goes.
inline std::shared_ptr<const Descriptor> shared_descriptor(int fd) { return std::make_shared<const Descriptor>(fd); }

}  // namespace qmd::shell

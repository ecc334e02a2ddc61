#include "shell/folder_lock.hpp"

#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace qmd::shell {
namespace {

using Clock = std::chrono::steady_clock;

// How long the holder waits for a later start to say what it wants, and the most it may say.
constexpr std::chrono::seconds REQUEST_LIMIT{2};
constexpr std::size_t REQUEST_MOST = 1024;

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

Error system_fault(const std::string& place) { return Error{std::string(std::strerror(errno)) + ": " + place}; }

// An abstract socket's address: a leading NUL and then the name, with no terminator. Abstract names have no
// length to spare for any path, so the name holds a digest of it.
struct SocketName {
  sockaddr_un address{};
  socklen_t length = 0;
};

SocketName socket_name(const std::filesystem::path& canonical) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, canonical.c_str(), -1);
  const std::string name = std::string(1, '\0') + "qmd-data-folder/" + digest;
  g_free(digest);
  SocketName socket;
  socket.address.sun_family = AF_UNIX;
  std::memcpy(socket.address.sun_path, name.data(), name.size());
  socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  return socket;
}

const sockaddr* as_address(const SocketName& name) { return reinterpret_cast<const sockaddr*>(&name.address); }

// Abstract sockets have no file permissions: anyone on the machine may bind or reach one, so both ends look at the
// other's user.
bool peer_is_this_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Reads what the peer sends up to its first newline; nothing when it ends first, sends more than `most`, takes past
// `until`, or `stop` becomes readable.
std::optional<std::string> read_line(int fd, Clock::time_point until, std::size_t most, int stop = -1) {
  std::string line;
  while (line.find('\n') == std::string::npos) {
    if (line.size() > most) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return std::nullopt;
    pollfd waits[] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    const int ready = ::poll(waits, stop >= 0 ? 2 : 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || waits[1].revents != 0) return std::nullopt;
    char chunk[256];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  line.resize(line.find('\n'));
  return line;
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// Start-up notification ids are printable ASCII; anything else is not handed on to the toolkit.
std::string plain_startup_id(std::string id) {
  for (char c : id)
    if (c <= ' ' || c > '~') return {};
  return id;
}

enum class Asked { presented, gone };

// Asks the holder of name to bring its windows to the front; gone when it ended (or was not yet listening) before
// it answered, so that the claim can be tried again.
std::expected<Asked, Error> ask_holder(const SocketName& name, const std::string& place, const std::string& startup_id,
                                       Clock::time_point until) {
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(system_fault(place));
  if (::connect(socket.get(), as_address(name), name.length) != 0) {
    if (errno == ECONNREFUSED || errno == EAGAIN) return Asked::gone;
    return std::unexpected(system_fault(place));
  }
  if (!peer_is_this_user(socket.get()))
    return std::unexpected(Error{"The data folder " + place + " is claimed by a process of another user."});
  if (!send_all(socket.get(), startup_id + "\n")) return Asked::gone;
  return read_line(socket.get(), until, 0) ? Asked::presented : Asked::gone;
}

}  // namespace

struct FolderLock::Claim {
  explicit Claim(Descriptor listening) : socket(std::move(listening)), wake(::eventfd(0, EFD_CLOEXEC)) {}
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() {
    if (!answering.joinable()) return;
    const std::uint64_t one = 1;
    if (::write(wake.get(), &one, sizeof one) != sizeof one) std::terminate();  // the thread would never end
    answering.join();
  }

  void answer(const PresentWindows& present) const {
    for (;;) {
      pollfd waits[] = {{socket.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}};
      if (::poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      Descriptor connection(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) {
        // Out of descriptors, for one: try again a little later rather than spin.
        if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      if (!peer_is_this_user(connection.get())) continue;
      auto request = read_line(connection.get(), Clock::now() + REQUEST_LIMIT, REQUEST_MOST, wake.get());
      if (!request) continue;
      auto held = std::make_shared<Descriptor>(std::move(connection));
      present(plain_startup_id(std::move(*request)), [held] { send_all(held->get(), "\n"); });
    }
  }

  Descriptor socket;
  Descriptor wake;
  std::thread answering;
};

std::expected<std::optional<FolderLock>, Error> FolderLock::take(const DataFolder& folder,
                                                                 const std::string& startup_id,
                                                                 std::chrono::milliseconds limit) {
  const std::string place = folder.path().string();
  std::error_code failure;
  const std::filesystem::path canonical = std::filesystem::canonical(folder.path(), failure);
  if (failure) return std::unexpected(Error{failure.message() + ": " + place});
  const SocketName name = socket_name(canonical);
  const auto until = Clock::now() + limit;
  for (;;) {
    Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket) return std::unexpected(system_fault(place));
    if (::bind(socket.get(), as_address(name), name.length) == 0) {
      if (::listen(socket.get(), SOMAXCONN) != 0) return std::unexpected(system_fault(place));
      auto claim = std::make_unique<Claim>(std::move(socket));
      if (!claim->wake) return std::unexpected(system_fault(place));
      return std::optional<FolderLock>(FolderLock(std::move(claim)));
    }
    if (errno != EADDRINUSE) return std::unexpected(system_fault(place));
    auto asked = ask_holder(name, place, startup_id, until);
    if (!asked) return std::unexpected(asked.error());
    if (*asked == Asked::presented) return std::optional<FolderLock>();
    if (Clock::now() >= until)
      return std::unexpected(Error{"The program already running on " + place + " did not answer in time."});
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void FolderLock::answer_later_starts(PresentWindows present) {
  claim_->answering = std::thread([claim = claim_.get(), present = std::move(present)] { claim->answer(present); });
}

FolderLock::FolderLock(std::unique_ptr<Claim> claim) : claim_(std::move(claim)) {}
FolderLock::FolderLock(FolderLock&&) noexcept = default;
FolderLock& FolderLock::operator=(FolderLock&&) noexcept = default;
FolderLock::~FolderLock() = default;

}  // namespace qmd::shell

#include "shell/folder_lock.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "shell/descriptor.hpp"
#include "shell/display_text.hpp"

namespace qmd::shell {
namespace {

using Clock = std::chrono::steady_clock;

// How long the holder waits for a later start to say what it wants, and the most it may say: a start-up
// notification id and its newline. Launchers' ids are far shorter (their name, the host, a number and the time), so a
// longer one is not handed on: the window comes to the front without it, and the start ends all the same.
constexpr std::chrono::seconds REQUEST_LIMIT{2};
constexpr std::size_t STARTUP_ID_MOST = 1023;
constexpr std::size_t REQUEST_MOST = STARTUP_ID_MOST + 1;

Error system_fault(const std::string& place) { return Error{std::string(std::strerror(errno)) + ": " + place}; }

// The folder, inside the user's runtime folder, that holds the claims.
constexpr const char* CLAIMS_FOLDER = "qmd-data-folders";

// Whether fd is ready for events before until.
bool ready_before(int fd, short events, Clock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{fd, events, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    return ready > 0;
  }
}

// Where the claims live: a folder that only this user may enter, so no other user can take, answer or block a
// claim, reached through its descriptor so that a long runtime folder fits in a socket's address.
class Claims {
 public:
  static std::expected<Claims, Error> open(const std::filesystem::path& runtime_root) {
    const std::filesystem::path dir = runtime_root / CLAIMS_FOLDER;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(system_fault(path_text(dir)));
    Descriptor folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return std::unexpected(system_fault(path_text(dir)));
    struct stat made {};
    if (::fstat(folder.get(), &made) != 0) return std::unexpected(system_fault(path_text(dir)));
    if (made.st_uid != ::geteuid() || (made.st_mode & 077) != 0)
      return std::unexpected(
          Error{"The folder of the claims on data folders " + path_text(dir) + " is not this user's alone."});
    return Claims(std::move(folder));
  }

  // The socket through which the holder of the claim named stem answers.
  sockaddr_un socket(const std::string& stem) const {
    const std::string path = "/proc/self/fd/" + std::to_string(folder_.get()) + "/" + stem + ".socket";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
  }
  int folder() const { return folder_.get(); }

 private:
  explicit Claims(Descriptor folder) : folder_(std::move(folder)) {}
  Descriptor folder_;
};

const sockaddr* as_address(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

// One claim taken: its file locked, and the socket on which its holder listens.
struct Held {
  Descriptor lock;
  Descriptor socket;
};

// The claim named stem; nothing when another process holds it.
std::expected<std::optional<Held>, Error> try_claim(const Claims& claims, const std::string& stem,
                                                    const std::string& place) {
  Descriptor lock(::openat(claims.folder(), (stem + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!lock) return std::unexpected(system_fault(place));
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return std::optional<Held>();
    return std::unexpected(system_fault(place));
  }
  // A holder that ended left its socket behind; only the holder of the lock removes or makes it.
  if (::unlinkat(claims.folder(), (stem + ".socket").c_str(), 0) != 0 && errno != ENOENT)
    return std::unexpected(system_fault(place));
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const sockaddr_un address = claims.socket(stem);
  if (!socket || ::bind(socket.get(), as_address(address), sizeof address) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0)
    return std::unexpected(system_fault(place));
  return Held{std::move(lock), std::move(socket)};
}

// The folder's own claim, whatever path reaches it, and its path's, whatever folder is there now.
std::string folder_claim(FolderId id) {
  char name[64];
  std::snprintf(name, sizeof name, "folder-%" PRIx64 "-%" PRIx64, id.device, id.inode);
  return name;
}

std::string path_claim(const std::filesystem::path& canonical) {
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, canonical.c_str(), -1);
  std::string name = std::string("path-") + digest;
  g_free(digest);
  return name;
}

// The claims' folder is this user's alone, but a file system may not keep its modes: both ends still look at the
// other's user.
bool peer_is_this_user(int socket) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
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
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return std::nullopt;
    line.append(chunk, static_cast<std::size_t>(got));
  }
  line.resize(line.find('\n'));
  return line;
}

bool send_all(int fd, std::string_view text, Clock::time_point until) {
  while (!text.empty()) {
    const ssize_t sent = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno == EAGAIN) {
      if (!ready_before(fd, POLLOUT, until)) return false;
      continue;
    }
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

// Asks the holder of the claim stem to bring its windows to the front; gone when it ended (or was not yet listening)
// before it answered, or is too busy to take the call, so that the claim can be tried again.
std::expected<Asked, Error> ask_holder(const Claims& claims, const std::string& stem, const std::string& place,
                                       const std::string& startup_id, Clock::time_point until) {
  Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket) return std::unexpected(system_fault(place));
  const sockaddr_un address = claims.socket(stem);
  if (::connect(socket.get(), as_address(address), sizeof address) != 0) {
    if (errno == ECONNREFUSED || errno == ENOENT || errno == EAGAIN) return Asked::gone;
    return std::unexpected(system_fault(place));
  }
  if (!peer_is_this_user(socket.get()))
    return std::unexpected(Error{"The data folder " + place + " is claimed by a process of another user."});
  const std::string handed = startup_id.size() <= STARTUP_ID_MOST ? startup_id : std::string();
  if (!send_all(socket.get(), handed + "\n", until)) return Asked::gone;
  return read_line(socket.get(), until, 0) ? Asked::presented : Asked::gone;
}

}  // namespace

struct FolderLock::Claim {
  explicit Claim(std::vector<Held> taken) : held(std::move(taken)), wake(::eventfd(0, EFD_CLOEXEC)) {}
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  ~Claim() {
    if (!answering.joinable()) return;
    const std::uint64_t one = 1;
    if (::write(wake.get(), &one, sizeof one) != sizeof one) std::terminate();  // the thread would never end
    answering.join();
  }

  void answer(const PresentWindows& present) const {
    std::vector<pollfd> waits{{wake.get(), POLLIN, 0}};
    for (const Held& claim : held) waits.push_back({claim.socket.get(), POLLIN, 0});
    for (;;) {
      if (::poll(waits.data(), waits.size(), -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[0].revents != 0) return;
      for (const pollfd& ready : std::span(waits).subspan(1))
        if (ready.revents != 0) answer_one(ready.fd, present);
    }
  }

  void answer_one(int listening, const PresentWindows& present) const {
    Descriptor connection(::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) {
      // Out of descriptors, for one: try again a little later rather than spin.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return;
    }
    if (!peer_is_this_user(connection.get())) return;
    auto request = read_line(connection.get(), Clock::now() + REQUEST_LIMIT, REQUEST_MOST, wake.get());
    if (!request) return;
    auto asked = std::make_shared<Descriptor>(std::move(connection));
    present(plain_startup_id(std::move(*request)),
            [asked] { send_all(asked->get(), "\n", Clock::now() + REQUEST_LIMIT); });
  }

  std::vector<Held> held;
  Descriptor wake;
  std::thread answering;
};

std::expected<std::optional<FolderLock>, Error> FolderLock::take(const DataFolder& folder,
                                                                 const std::filesystem::path& runtime_root,
                                                                 const std::string& startup_id,
                                                                 std::chrono::milliseconds limit) {
  const std::string place = path_text(folder.path());
  std::error_code failure;
  const std::filesystem::path canonical = std::filesystem::canonical(folder.path(), failure);
  if (failure) return std::unexpected(Error{failure.message() + ": " + place});
  auto claims = Claims::open(runtime_root);
  if (!claims) return std::unexpected(claims.error());
  // Always taken in this order, so that of two starts on one folder the one that gets the first claim gets both or
  // meets the holder of the second.
  const std::string names[] = {folder_claim(folder.id()), path_claim(canonical)};
  const auto until = Clock::now() + limit;
  for (;;) {
    std::vector<Held> taken;
    const std::string* busy = nullptr;
    for (const std::string& name : names) {
      auto claim = try_claim(*claims, name, place);
      if (!claim) return std::unexpected(claim.error());
      if (!*claim) {
        busy = &name;
        break;
      }
      taken.push_back(std::move(**claim));
    }
    if (!busy) {
      auto claim = std::make_unique<Claim>(std::move(taken));
      if (!claim->wake) return std::unexpected(system_fault(place));
      return std::optional<FolderLock>(FolderLock(std::move(claim)));
    }
    auto asked = ask_holder(*claims, *busy, place, startup_id, until);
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

// The claim on a data folder: one program per folder, whatever is deleted or made again on the disk, and a later
// start that reaches the running program instead of opening a second window.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "shell/data_folder.hpp"
#include "shell/folder_lock.hpp"

namespace {

using qmd::shell::DataFolder;
using qmd::shell::FolderLock;
using testing::ElementsAre;

// The start-up ids that reached a holder's windows, noted from the lock's thread.
struct Windows {
  std::mutex mutex;
  std::vector<std::string> presented;

  qmd::shell::PresentWindows presenter() {
    return [this](std::string startup_id, std::function<void()> done) {
      {
        std::lock_guard lock(mutex);
        presented.push_back(std::move(startup_id));
      }
      done();
    };
  }
  std::vector<std::string> seen() {
    std::lock_guard lock(mutex);
    return presented;
  }
};

class Claim : public testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(runtime_); }
  void TearDown() override { std::filesystem::remove_all(root_); }

  DataFolder folder(const std::string& name) {
    auto made = DataFolder::make(root_ / name);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return *made;
  }
  // A claim that the test expects to get, answering later starts into windows.
  FolderLock holder(const DataFolder& on, Windows& windows) {
    auto taken = FolderLock::take(on, runtime_, "");
    EXPECT_TRUE(taken.has_value() && taken->has_value()) << "the claim on " << on.path();
    FolderLock lock = std::move(**taken);
    lock.answer_later_starts(windows.presenter());
    return lock;
  }
  // Whether a later start on the folder found it held (and was answered), with this start-up id.
  bool held(const DataFolder& on, const std::string& startup_id = "later") const {
    auto taken = FolderLock::take(on, runtime_, startup_id);
    EXPECT_TRUE(taken.has_value()) << taken.error().message;
    return taken.has_value() && !taken->has_value();
  }

  std::filesystem::path root_ =
      std::filesystem::temp_directory_path() /
      ("qmd-claim-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::path runtime_ = root_ / "run";
};

TEST_F(Claim, ALaterStartOnTheFolderBringsTheHoldersWindowsToTheFrontAndTheFolderIsFreeOnceItEnds) {
  DataFolder data = folder("app");
  Windows windows;
  {
    FolderLock first = holder(data, windows);
    EXPECT_TRUE(held(data, "launcher-7_TIME1234"));
    EXPECT_TRUE(held(data, ""));
    // Only printable ASCII reaches the toolkit as an id.
    EXPECT_TRUE(held(data, "bad\x01id"));
    EXPECT_THAT(windows.seen(), ElementsAre("launcher-7_TIME1234", "", ""));
  }
  // The first holder's sockets are still on the disk; the next one takes their place.
  Windows next;
  FolderLock again = holder(data, next);
  EXPECT_TRUE(held(data));
  EXPECT_THAT(next.seen(), ElementsAre("later"));
}

TEST_F(Claim, HoldsWhateverBecomesOfTheFolderOnTheDisk) {
  DataFolder data = folder("app");
  Windows windows;
  FolderLock first = holder(data, windows);
  const std::filesystem::path place = data.path();

  struct Change {
    const char* what;
    void (*apply)(const std::filesystem::path&);
  };
  const Change changes[] = {
      {"everything in it deleted",
       [](const std::filesystem::path& dir) {
         for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove_all(entry);
       }},
      {"the folder removed and made again", [](const std::filesystem::path& dir) { std::filesystem::remove_all(dir); }},
      {"the folder moved away and another put in its place",
       [](const std::filesystem::path& dir) { std::filesystem::rename(dir, dir.string() + "-moved"); }},
  };
  for (const Change& change : changes) {
    change.apply(place);
    DataFolder remade = folder("app");
    EXPECT_TRUE(held(remade)) << change.what;
  }
  EXPECT_EQ(windows.seen().size(), std::size(changes));
}

TEST_F(Claim, TheFolderItselfCountsNotTheSpellingOfItsPathAndOtherFoldersRunSideBySide) {
  DataFolder data = folder("app");
  Windows windows;
  FolderLock first = holder(data, windows);
  std::filesystem::create_directory_symlink(data.path(), root_ / "link");
  EXPECT_TRUE(held(folder("link")));
  EXPECT_TRUE(held(folder("app/../app")));

  // Moved away while held and linked back, directly or through a chain of links: the canonical path is another one
  // now, the folder is the same.
  std::filesystem::rename(data.path(), root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", data.path());
  EXPECT_TRUE(held(folder("app")));
  std::filesystem::create_directory_symlink(root_ / "app", root_ / "chain");
  EXPECT_TRUE(held(folder("chain")));

  Windows others;
  FolderLock second = holder(folder("other"), others);
  EXPECT_TRUE(held(folder("other")));
  EXPECT_EQ(windows.seen().size(), 4);
  EXPECT_THAT(others.seen(), ElementsAre("later"));
}

TEST_F(Claim, AFolderReachedThroughABindMountIsTheHeldOne) {
  if (::getuid() != 0) GTEST_SKIP() << "a bind mount needs root";
  DataFolder data = folder("app");
  Windows windows;
  FolderLock first = holder(data, windows);
  std::filesystem::create_directory(root_ / "mounted");
  // The mount lives in a mount namespace of the child's own and ends with it.
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) ::_exit(2);
    if (::mount(data.path().c_str(), (root_ / "mounted").c_str(), nullptr, MS_BIND, nullptr) != 0) ::_exit(2);
    auto reached = DataFolder::make(root_ / "mounted");
    if (!reached) ::_exit(3);
    auto taken = FolderLock::take(*reached, runtime_, "through-the-mount");
    ::_exit(taken && !*taken ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace of its own, or no bind mount in it, here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the later start through the bind mount took a claim of its own";
  EXPECT_THAT(windows.seen(), ElementsAre("through-the-mount"));
}

TEST_F(Claim, AHolderThatDoesNotAnswerIsAnErrorAfterTheLimit) {
  DataFolder data = folder("app");
  auto silent = FolderLock::take(data, runtime_, "");  // held, but it answers no later start
  ASSERT_TRUE(silent.has_value() && silent->has_value());
  const std::string late = "The program already running on " + data.path().string() + " did not answer in time.";
  const auto asked = std::chrono::steady_clock::now();
  auto later = FolderLock::take(data, runtime_, "", std::chrono::milliseconds(300));
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message, late);
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));

  // With the holder's queue of callers full, a connect would wait for a place in it: the limit holds all the same.
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
  if (files.rlim_cur < 8192 || ::setrlimit(RLIMIT_NOFILE, &files) != 0) GTEST_SKIP() << "too few descriptors";
  // The folder's own claim is the first a later start tries. The temporary folder's path is too long for a socket's
  // address; its descriptor's is not.
  std::vector<int> callers{::open((runtime_ / "qmd-data-folders").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  const auto close_all = [&] {
    for (int caller : callers) ::close(caller);
  };
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  for (const auto& entry : std::filesystem::directory_iterator(runtime_ / "qmd-data-folders"))
    if (entry.is_socket() && entry.path().filename().string().starts_with("folder-"))
      std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", callers[0],
                    entry.path().filename().c_str());
  while (callers.size() < files.rlim_cur - 64) {
    const int caller = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (caller < 0) break;
    callers.push_back(caller);
    if (::connect(caller, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) break;
  }
  const int full = errno;
  auto queued = FolderLock::take(data, runtime_, "", std::chrono::milliseconds(300));
  close_all();
  ASSERT_EQ(full, EAGAIN) << "the holder's queue did not fill";
  ASSERT_FALSE(queued.has_value());
  EXPECT_EQ(queued.error().message, late);
}

TEST_F(Claim, TheFolderOfClaimsMustBeThisUsersAlone) {
  DataFolder data = folder("app");
  const std::filesystem::path claims = runtime_ / "qmd-data-folders";
  struct Case {
    const char* what;
    void (*make)(const std::filesystem::path& claims);
  };
  const Case cases[] = {
      {"open to the group and others", [](const std::filesystem::path& dir) { ::mkdir(dir.c_str(), 0755); }},
      {"a link to a folder", [](const std::filesystem::path& dir) {
         std::filesystem::create_directory(dir.string() + "-target");
         std::filesystem::permissions(dir.string() + "-target", std::filesystem::perms::owner_all);
         std::filesystem::create_directory_symlink(dir.string() + "-target", dir);
       }}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(claims);
    c.make(claims);
    auto taken = FolderLock::take(data, runtime_, "");
    ASSERT_FALSE(taken.has_value()) << c.what;
    EXPECT_THAT(taken.error().message, testing::HasSubstr(claims.string())) << c.what;
  }
  if (::getuid() == 0) {
    std::filesystem::remove_all(claims);
    ASSERT_EQ(::mkdir(claims.c_str(), 0700), 0);
    ASSERT_EQ(::chown(claims.c_str(), 65534, 65534), 0);
    auto taken = FolderLock::take(data, runtime_, "");
    ASSERT_FALSE(taken.has_value()) << "another user's folder";
    EXPECT_EQ(taken.error().message,
              "The folder of the claims on data folders " + claims.string() + " is not this user's alone.");
  }
}

TEST_F(Claim, AnotherUserCanNeitherTakeNorReachTheClaimBeforeOrWhileItIsHeld) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  DataFolder data = folder("app");
  // The other user may enter everything down to the runtime folder, as on a machine whose homes are 0755.
  for (const std::filesystem::path& dir : {root_, runtime_})
    std::filesystem::permissions(dir, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
  // Whether a process of another user got anything from a claim on the folder: taking it, or an answer of its holder.
  const auto other_user_got_it = [&] {
    const pid_t other = ::fork();
    if (other == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      auto taken = FolderLock::take(data, runtime_, "from-another-user", std::chrono::milliseconds(300));
      ::_exit(taken ? 1 : 0);
    }
    int status = 0;
    return ::waitpid(other, &status, 0) != other || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  };
  EXPECT_FALSE(other_user_got_it()) << "before the claim is held";
  Windows windows;
  FolderLock first = holder(data, windows);
  EXPECT_FALSE(other_user_got_it()) << "while it is held";
  EXPECT_TRUE(held(data));
  EXPECT_THAT(windows.seen(), ElementsAre("later"));
}

TEST(DataFolder, IsMadePrivateToTheUserAndSoIsOneMadeOpenByAnEarlierBuild) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qmd-data-folder-mode-" + std::to_string(::getpid()));
  const mode_t umask_before = ::umask(022);
  const auto mode = [](const std::filesystem::path& of) {
    struct stat seen {};
    return ::stat(of.c_str(), &seen) == 0 ? seen.st_mode & 07777 : 0;
  };
  struct Case {
    const char* what;
    mode_t before;  // 0: no folder yet
  };
  for (const Case& c : {Case{"made now", 0}, Case{"made open", 0755}, Case{"made for the group", 0770},
                        Case{"made without search rights", 0600}}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "above");
    if (c.before != 0) {
      ASSERT_EQ(::mkdir((dir / "above" / "app").c_str(), c.before), 0) << c.what;
    }
    auto made = DataFolder::make(dir / "above" / "app");
    ASSERT_TRUE(made.has_value()) << c.what << ": " << made.error().message;
    EXPECT_EQ(mode(dir / "above" / "app"), 0700u) << c.what;
  }
  // Only the data folder itself: what holds it belongs to others as well.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(DataFolder::make(dir / "made" / "app").has_value());
  EXPECT_EQ(mode(dir / "made"), 0755u);
  ::umask(umask_before);
  std::filesystem::remove_all(dir);
}

TEST(DataFolder, IsInPlaceUntilRemovedOrReplaced) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qmd-data-folder-" + std::to_string(::getpid()));
  auto data = DataFolder::make(dir / "nested" / "app");
  ASSERT_TRUE(data.has_value()) << data.error().message;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "nested" / "app"));
  EXPECT_TRUE(data->in_place());
  std::filesystem::remove_all(data->path());
  EXPECT_FALSE(data->in_place());
  std::filesystem::create_directories(data->path());
  EXPECT_FALSE(data->in_place()) << "another folder at the same place";
  EXPECT_TRUE(DataFolder::make(data->path())->in_place());

  // A file where the folder should be cannot be made into one.
  std::filesystem::remove_all(data->path());
  { std::ofstream(data->path()) << "not a folder"; }
  auto refused = DataFolder::make(data->path());
  ASSERT_FALSE(refused.has_value());
  EXPECT_THAT(refused.error().message, testing::EndsWith(": " + data->path().string()));
  std::filesystem::remove_all(dir);
}

}  // namespace

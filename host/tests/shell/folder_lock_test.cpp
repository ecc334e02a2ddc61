// The claim on a data folder: one program per folder, whatever is deleted or made again on the disk, and a later
// start that reaches the running program instead of opening a second window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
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
  void TearDown() override { std::filesystem::remove_all(root_); }

  DataFolder folder(const std::string& name) {
    auto made = DataFolder::make(root_ / name);
    EXPECT_TRUE(made.has_value()) << made.error().message;
    return *made;
  }
  // A claim that the test expects to get, answering later starts into windows.
  FolderLock holder(const DataFolder& on, Windows& windows) {
    auto taken = FolderLock::take(on, "");
    EXPECT_TRUE(taken.has_value() && taken->has_value()) << "the claim on " << on.path();
    FolderLock lock = std::move(**taken);
    lock.answer_later_starts(windows.presenter());
    return lock;
  }
  // Whether a later start on the folder found it held (and was answered), with this start-up id.
  static bool held(const DataFolder& on, const std::string& startup_id = "later") {
    auto taken = FolderLock::take(on, startup_id);
    EXPECT_TRUE(taken.has_value()) << taken.error().message;
    return taken.has_value() && !taken->has_value();
  }

  std::filesystem::path root_ =
      std::filesystem::temp_directory_path() /
      ("qmd-claim-" + std::to_string(::getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name());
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

TEST_F(Claim, ThePlaceCountsNotTheSpellingAndOtherFoldersRunSideBySide) {
  DataFolder data = folder("app");
  Windows windows;
  FolderLock first = holder(data, windows);
  std::filesystem::create_directory_symlink(data.path(), root_ / "link");
  EXPECT_TRUE(held(folder("link")));
  EXPECT_TRUE(held(folder("app/../app")));

  Windows others;
  FolderLock second = holder(folder("other"), others);
  EXPECT_TRUE(held(folder("other")));
  EXPECT_THAT(windows.seen().size(), 2);
  EXPECT_THAT(others.seen(), ElementsAre("later"));
}

TEST_F(Claim, AHolderThatDoesNotAnswerIsAnErrorAfterTheLimit) {
  DataFolder data = folder("app");
  auto silent = FolderLock::take(data, "");  // held, but it answers no later start
  ASSERT_TRUE(silent.has_value() && silent->has_value());
  const auto asked = std::chrono::steady_clock::now();
  auto later = FolderLock::take(data, "", std::chrono::milliseconds(300));
  ASSERT_FALSE(later.has_value());
  EXPECT_EQ(later.error().message,
            "The program already running on " + data.path().string() + " did not answer in time.");
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(300));
}

TEST_F(Claim, AClaimHeldByAnotherUsersProcessIsAnErrorNotAProgramToDeferTo) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  DataFolder data = folder("app");
  std::filesystem::permissions(root_, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    // Abstract sockets have no owner on the disk: any user may take the name first.
    if (::setuid(65534) != 0) ::_exit(1);
    auto squatted = FolderLock::take(data, "");
    if (!squatted || !*squatted) ::_exit(1);
    if (::write(ready[1], "!", 1) != 1) ::_exit(1);
    ::pause();
  }
  ::close(ready[1]);
  char sign = 0;
  const ssize_t signed_in = ::read(ready[0], &sign, 1);
  ::close(ready[0]);
  ASSERT_EQ(signed_in, 1) << "the other user's process took no claim";
  auto taken = FolderLock::take(data, "");
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
  ASSERT_FALSE(taken.has_value());
  EXPECT_EQ(taken.error().message,
            "The data folder " + data.path().string() + " is claimed by a process of another user.");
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

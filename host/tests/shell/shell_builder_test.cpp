// The builder of the shell: where the event loop may be made, and which of the application's commands the page
// reaches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "recording_backend.hpp"
#include "shell/application.hpp"
#include "shell/panic.hpp"
#include "shell/permissions.hpp"

namespace {

using testing::HasSubstr;

// One window on an origin of its own, with its data in a folder of its own; no capability file.
qmd::shell::ShellSetup plain_setup(const std::filesystem::path& data_dir) {
  qmd::shell::WindowPlan main{.label = "main", .window = {}, .start_page = "index.html", .data_directory = data_dir};
  return qmd::shell::ShellSetup{
      .data_folder_name = "unused",
      .scheme = "test",
      .origin = "test://localhost",
      .windows = {main},
      .page_failed_text = "",
      .bridge =
          {.probe_event = "p", .request_event = "q", .reply_event = "r", .script_world = "w", .message_handler = "h"},
      .assets = nullptr,
      .authority = qmd::shell::AccessAuthority(qmd::shell::build_permission_manifests(), {}),
  };
}

qmd::shell::AppCommand answering(std::string text) {
  return [text](const nlohmann::json&, qmd::shell::BridgeReply reply) { reply(qmd::shell::answer_value(text)); };
}

// The application built from builder over a recording backend, run, and the page's calls of its commands.
class Built {
 public:
  Built(qmd::shell::ShellBuilder builder, const std::string& name)
      : data_dir_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
        app_(std::move(builder).build(std::make_unique<RecordingBackend>(&view_, data_dir_), plain_setup(data_dir_),
                                      *qmd::shell::DataFolder::make(data_dir_))) {
    app_.run();
    std::smatch key;
    EXPECT_TRUE(std::regex_search(view_.world_script, key, std::regex("const key = \"([0-9a-f]{32})\";")));
    key_ = key[1];
  }
  ~Built() { std::filesystem::remove_all(data_dir_); }

  // Every answer that the call got while it was made: "ok <value>" or "error <text>".
  std::vector<std::string> call(const std::string& command) {
    std::vector<std::string> answers;
    view_.on_message(
        {nlohmann::json{{"key", key_}, {"cmd", command}}.dump(), "test://localhost/"},
        [&](qmd::shell::BridgeAnswer given) { answers.push_back((given.ok ? "ok " : "error ") + given.payload); });
    return answers;
  }

 private:
  std::filesystem::path data_dir_;
  qmd::shell::WebViewSetup view_;
  qmd::shell::Application app_;
  std::string key_;
};

TEST(ShellBuilder, ThePageReachesTheCommandsRegisteredWithItAndNoOther) {
  qmd::shell::ShellBuilder builder;
  builder.command("greet", answering("first")).command("part", answering("bye")).command("greet", answering("hello"));
  Built built(std::move(builder), "qmd-builder");
  const std::pair<std::string, std::string> cases[] = {
      {"greet", "ok \"hello\""},  // the later registration replaced the first
      {"part", "ok \"bye\""},
      {"wave", "error Command wave not found"},
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(built.call(command), std::vector{expected}) << command;
}

TEST(ShellBuilder, ACommandThatThrowsIsRefusedWithItsTextUnlessItHasAnswered) {
  qmd::shell::ShellBuilder builder;
  builder.command("fail",
                  [](const nlohmann::json&, qmd::shell::BridgeReply) { throw std::runtime_error("the disk is gone"); });
  builder.command("answer_then_fail", [](const nlohmann::json&, qmd::shell::BridgeReply reply) {
    reply(qmd::shell::answer_value("answered"));
    throw std::runtime_error("too late");
  });
  Built built(std::move(builder), "qmd-builder-throws");
  const std::pair<std::string, std::string> cases[] = {
      {"fail", "error Command fail failed: the disk is gone"},
      {"answer_then_fail", "ok \"answered\""},  // and nothing more
  };
  for (const auto& [command, expected] : cases) EXPECT_EQ(built.call(command), std::vector{expected}) << command;
}

TEST(ShellBuilder, RefusesToMakeTheEventLoopOffTheMainThread) {
  qmd::shell::WebViewSetup view;
  // A folder of its own: a data folder is made the user's alone.
  const std::filesystem::path data_dir =
      std::filesystem::temp_directory_path() / ("qmd-builder-thread-" + std::to_string(::getpid()));
  int status = -1;
  testing::internal::CaptureStderr();
  std::thread([&] {
    status = qmd::shell::exit_status_of([&] {
      auto built = qmd::shell::ShellBuilder().build(std::make_unique<RecordingBackend>(&view, data_dir),
                                                    plain_setup(data_dir), *qmd::shell::DataFolder::make(data_dir));
    });
  }).join();
  std::filesystem::remove_all(data_dir);
  EXPECT_EQ(status, 101);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::AllOf(HasSubstr("panicked at src/shell/application.cpp"),
                             HasSubstr("the event loop must be created on the main thread")));
}

}  // namespace

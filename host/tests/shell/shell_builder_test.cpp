// The builder of the shell: where the event loop may be made, and which of the application's commands the page
// reaches.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <thread>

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

TEST(ShellBuilder, ThePageReachesTheCommandsRegisteredWithItAndNoOther) {
  const std::filesystem::path data_dir =
      std::filesystem::temp_directory_path() / ("qmd-builder-" + std::to_string(::getpid()));
  qmd::shell::ShellBuilder builder;
  builder.command("greet", answering("first")).command("part", answering("bye")).command("greet", answering("hello"));
  qmd::shell::WebViewSetup view;
  qmd::shell::Application app =
      std::move(builder).build(std::make_unique<RecordingBackend>(&view, data_dir), plain_setup(data_dir),
                               *qmd::shell::DataFolder::make(data_dir));
  app.run();
  std::smatch key;
  ASSERT_TRUE(std::regex_search(view.world_script, key, std::regex("const key = \"([0-9a-f]{32})\";")));

  const std::pair<std::string, std::string> cases[] = {
      {"greet", "ok \"hello\""},  // the later registration replaced the first
      {"part", "ok \"bye\""},
      {"wave", "error Command wave not found"},
  };
  for (const auto& [command, expected] : cases) {
    std::optional<qmd::shell::BridgeAnswer> answer;
    view.on_message({nlohmann::json{{"key", key[1]}, {"cmd", command}}.dump(), "test://localhost/"},
                    [&](qmd::shell::BridgeAnswer given) { answer = std::move(given); });
    ASSERT_TRUE(answer) << command;
    EXPECT_EQ((answer->ok ? "ok " : "error ") + answer->payload, expected) << command;
  }
  std::filesystem::remove_all(data_dir);
}

TEST(ShellBuilder, RefusesToMakeTheEventLoopOffTheMainThread) {
  qmd::shell::WebViewSetup view;
  int status = -1;
  testing::internal::CaptureStderr();
  std::thread([&] {
    status = qmd::shell::exit_status_of([&] {
      auto built = qmd::shell::ShellBuilder().build(
          std::make_unique<RecordingBackend>(&view, std::filesystem::temp_directory_path()),
          plain_setup(std::filesystem::temp_directory_path()),
          *qmd::shell::DataFolder::make(std::filesystem::temp_directory_path()));
    });
  }).join();
  EXPECT_EQ(status, 101);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::AllOf(HasSubstr("panicked at src/shell/application.cpp"),
                             HasSubstr("the event loop must be created on the main thread")));
}

}  // namespace

// The command bridge as the page and the web view meet it: which messages get an answer, and which answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <thread>

#include "shell/bridge.hpp"
#include "shell/opener.hpp"
#include "shell/secret_store.hpp"
#include "shell/shell_app.hpp"

namespace {

using testing::HasSubstr;

// Runs the application's window set-up at once and keeps what it asked of the platform; workers run inline.
class RecordingBackend final : public qmd::WindowBackend {
 public:
  // view points at the fixture's WebViewSetup, which create_window overwrites, so that object must
  // outlive the backend.
  explicit RecordingBackend(qmd::WebViewSetup* view, std::filesystem::path root) : view_(view), root_(std::move(root)) {}
  // Always reports the runtime as present, and the dialog hook does nothing.
  bool runtime_installed() const override { return true; }
  void show_missing_runtime_dialog() override {}
  std::filesystem::path user_data_root() const override { return root_; }
  // Reports no fault for any data folder.
  std::optional<std::string> data_folder_fault(const std::filesystem::path&) const override { return std::nullopt; }
  void create_window(const qmd::WindowSetup&, qmd::WebViewSetup view) override { *view_ = std::move(view); }
  void spawn(std::function<void()> work) override { work(); }
  // Calls on_ready at once and returns 0, so run() comes back after set-up instead of entering an
  // event loop.
  int run(std::function<void()> on_ready) override {
    on_ready();
    return 0;
  }

 private:
  qmd::WebViewSetup* view_;
  std::filesystem::path root_;
};

// A secret store in memory that can be told to refuse.
struct MemoryStore final : qmd::SecretStore {
  std::optional<std::string> token;
  std::optional<std::string> refusal;
  std::optional<std::string> read() override {
    // A set refusal makes read and write throw SecretStoreError with its text; clear ignores it.
    if (refusal) throw qmd::SecretStoreError{*refusal};
    return token;
  }
  void write(const std::string& value) override {
    if (refusal) throw qmd::SecretStoreError{*refusal};
    token = value;
  }
  void clear() override { token.reset(); }
};

class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id, so concurrent test processes do not share it.
    // TearDown removes it.
    root_ = std::filesystem::temp_directory_path() / ("qmd-bridge-" + std::to_string(::getpid()));
    auto builder = qmd::ShellBuilder::with_defaults();
    // The launcher records each URL and returns launch_failure_. That stays empty unless a test
    // sets it, and any text it holds is reported to the page as the failure.
    builder.plugin(qmd::opener_plugin(true, [this](const std::string& url) -> std::optional<std::string> {
      opened_.push_back(url);
      return launch_failure_;
    }));
    builder.app_commands(qmd::secret_store_commands(store_));
    // The build result is a variant, and std::get throws if it holds anything but an Application.
    auto built = std::move(builder).build_on(std::make_unique<RecordingBackend>(&view_, root_),
                                             qmd::build_app_context(qmd::EmbeddedAssetTable{}));
    app_.emplace(std::move(std::get<qmd::Application>(built)));
    // By the time run() returns, RecordingBackend has stored the view setup in view_, including
    // the script injected into the page.
    app_->run();
    std::smatch key;
    // The page script carries the launch key as 32 lowercase hex digits, and every call below must
    // send it back.
    ASSERT_TRUE(std::regex_search(view_.world_script, key, std::regex("const key = \"([0-9a-f]{32})\";")));
    key_ = key[1];
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Posts a message as the web view hands it over; nothing when no answer came.
  std::optional<qmd::BridgeAnswer> post(const std::string& json, const std::string& page = "quorvix://localhost/") {
    std::optional<qmd::BridgeAnswer> answer;
    // The reply callback may never be called, which leaves answer empty.
    view_.on_message({json, page}, [&](qmd::BridgeAnswer given) { answer = std::move(given); });
    return answer;
  }
  std::optional<qmd::BridgeAnswer> call(const std::string& command, const nlohmann::json& payload,
                                        const std::string& page = "quorvix://localhost/") {
    // A message is a JSON object with key, cmd and payload fields.
    return post(nlohmann::json{{"key", key_}, {"cmd", command}, {"payload", payload}}.dump(), page);
  }

  std::filesystem::path root_;
  qmd::WebViewSetup view_;
  std::optional<qmd::Application> app_;
  std::string key_;
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::vector<std::string> opened_;
  std::optional<std::string> launch_failure_;
};

TEST_F(Bridge, SetsUpTheViewOnThePagesOriginWithTheDataFolderMadeFirst) {
  EXPECT_EQ(view_.scheme, "quorvix");
  EXPECT_EQ(view_.start_url, "quorvix://localhost/");
  // The data folder is the backend's root joined with the app identifier, and it must already
  // exist once set-up is done.
  EXPECT_EQ(view_.data_dir, root_ / "app.quorvix.merchant");
  EXPECT_TRUE(std::filesystem::is_directory(view_.data_dir));
  EXPECT_FALSE(view_.developer_tools);
  EXPECT_FALSE(view_.zoom_hotkeys);
  EXPECT_TRUE(view_.shell_takes_file_drops);
  EXPECT_THAT(view_.world_script, HasSubstr("plugin:opener|open_url"));
}

TEST_F(Bridge, MessagesThatAreNotOurScriptsGetNoAnswerAtAll) {
  store_->token = "kept";
  // Same length as the real key, so it is refused for its value, not its length.
  const std::string other_key(32, '0');
  // The cases are: not JSON, not an object, no key, a wrong key, a key one digit short, a key that
  // is a number, no command, and a text payload instead of an object. None gets even an error
  // reply.
  for (const std::string& message : {
           std::string("not json"),
           std::string("[1, 2]"),
           nlohmann::json{{"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", other_key}, {"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", key_.substr(0, 31)}, {"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", 12}, {"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", key_}}.dump(),
           nlohmann::json{{"key", key_}, {"cmd", "read_token"}, {"payload", "token"}}.dump(),
       }) {
    EXPECT_FALSE(post(message).has_value()) << message;
  }
}

TEST_F(Bridge, TheTokenCommandsRunForThePagesOwnOrigin) {
  // Payloads are JSON text: an empty store reads back as null, and a stored string arrives quoted.
  EXPECT_EQ(call("read_token", {})->payload, "null");
  EXPECT_TRUE(call("store_token", {{"token", "tok-1"}})->ok);
  EXPECT_EQ(store_->token, "tok-1");
  EXPECT_EQ(call("read_token", {})->payload, "\"tok-1\"");
  EXPECT_TRUE(call("clear_token", {})->ok);
  EXPECT_EQ(store_->token, std::nullopt);
}

TEST_F(Bridge, RefusalsComeBackAsTheirTexts) {
  struct Case {
    std::string command;
    nlohmann::json payload;
    std::string page;
    std::string error;
  };
  // Origins other than the exact page origin (another scheme, a longer host, an added port) are
  // refused by the ACL. Unknown commands are named without their plugin prefix. store_token
  // without a text token fails its argument check.
  for (const Case& c : std::vector<Case>{
           {"read_token", {}, "http://127.0.0.1:8765/", "Command read_token not allowed by ACL"},
           {"read_token", {}, "quorvix://localhost.example/", "Command read_token not allowed by ACL"},
           {"read_token", {}, "quorvix://localhost:8080/", "Command read_token not allowed by ACL"},
           {"plugin:opener|open_url", {{"url", "https://a.example/"}}, "https://a.example/",
            "Command plugin:opener|open_url not allowed by ACL"},
           {"plugin:opener|open_path", {{"path", "/etc"}}, "quorvix://localhost/",
            "Command plugin:opener|open_path not allowed by ACL"},
           {"plugin:window|title", {}, "quorvix://localhost/", "Command title not found"},
           {"plugin:opener|reveal_item_in_dir", {}, "quorvix://localhost/", "Command reveal_item_in_dir not found"},
           {"drop_tables", {}, "quorvix://localhost/", "Command drop_tables not found"},
           {"store_token", {}, "quorvix://localhost/", "invalid args `token` for command `store_token`: a text is required"},
       }) {
    std::optional<qmd::BridgeAnswer> answer = call(c.command, c.payload, c.page);
    ASSERT_TRUE(answer.has_value()) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->payload, c.error) << c.command << " from " << c.page;
  }
  // No refused call reached the launcher.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(Bridge, ASecretStoreThatRefusesTellsThePageWhy) {
  // The store's refusal text must reach the page unchanged as the error payload.
  store_->refusal = "The name org.freedesktop.secrets was not provided by any .service files";
  std::optional<qmd::BridgeAnswer> answer = call("store_token", {{"token", "tok"}});
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->payload, *store_->refusal);
}

TEST_F(Bridge, TheOpenerOpensOnlyTheFourSchemesOfItsScope) {
  struct Case {
    std::string url;
    bool opens;
  };
  // Only https, http, mailto and tel open. Matching is case-sensitive, so an upper-case scheme is
  // refused, and so is the page's own scheme.
  for (const Case& c : std::vector<Case>{
           {"https://example.org/catalogue?x=1", true},
           {"http://example.org/", true},
           {"mailto:buyer@example.org", true},
           {"tel:+34600000000", true},
           {"ftp://example.org/file", false},
           {"file:///etc/passwd", false},
           {"javascript:alert(1)", false},
           {"HTTPS://EXAMPLE.ORG/", false},
           {"quorvix://localhost/", false},
       }) {
    // Cleared for each case, so the expectations see only this call's launch.
    opened_.clear();
    std::optional<qmd::BridgeAnswer> answer = call("plugin:opener|open_url", {{"url", c.url}});
    ASSERT_TRUE(answer.has_value());
    if (c.opens) {
      EXPECT_TRUE(answer->ok) << c.url;
      EXPECT_EQ(opened_, std::vector<std::string>{c.url});
    } else {
      EXPECT_EQ(answer->payload, "Not allowed to open url " + c.url);
      EXPECT_TRUE(opened_.empty()) << c.url;
    }
  }
}

TEST_F(Bridge, AHandlerThatCannotStartIsReportedToTheRequest) {
  // The launcher returns a text, which the command must report as its error instead of success.
  launch_failure_ = "Operation not supported";
  std::optional<qmd::BridgeAnswer> answer = call("plugin:opener|open_url", {{"url", "https://example.org/"}});
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->payload, "Operation not supported");
}

TEST(ShellBuilder, RefusesToMakeTheEventLoopOffTheMainThread) {
  qmd::WebViewSetup view;
  int status = -1;
  testing::internal::CaptureStderr();
  // Building on another thread must panic. exit_status_of turns the panic into 101 without ending
  // this process, and stderr must name shell_app.cpp as the panic site.
  std::thread([&] {
    status = qmd::exit_status_of([&] {
      auto built = qmd::ShellBuilder::with_defaults().build_on(
          std::make_unique<RecordingBackend>(&view, std::filesystem::temp_directory_path()),
          qmd::build_app_context(qmd::EmbeddedAssetTable{}));
    });
  }).join();
  EXPECT_EQ(status, 101);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::AllOf(HasSubstr("panicked at src/shell/shell_app.cpp"),
                             HasSubstr("the event loop must be created on the main thread")));
}

TEST(LaunchKey, IsSixteenFreshRandomBytesComparedWhole) {
  qmd::LaunchKey one = qmd::LaunchKey::generate();
  qmd::LaunchKey two = qmd::LaunchKey::generate();
  EXPECT_THAT(one.text(), testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_NE(one.text(), two.text());
  // matches compares the whole text, so a longer text or an empty one is refused, not only a
  // different key.
  EXPECT_TRUE(one.matches(one.text()));
  EXPECT_FALSE(one.matches(two.text()));
  EXPECT_FALSE(one.matches(one.text() + "0"));
  EXPECT_FALSE(one.matches(""));
}

}  // namespace

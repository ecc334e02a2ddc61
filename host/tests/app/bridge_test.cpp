// The command bridge as the page and the web view meet it: which messages get an answer, and which answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <mutex>
#include <regex>
#include <thread>

#include "app/secret_store.hpp"
#include "app/shell_setup.hpp"
#include "app/storage_commands.hpp"
#include "app/token_commands.hpp"
#include "recording_backend.hpp"
#include "shell/application.hpp"
#include "shell/bridge.hpp"
#include "shell/data_folder.hpp"
#include "shell/folder_lock.hpp"
#include "shell/opener.hpp"

namespace {

using testing::HasSubstr;

// A secret store in memory that can be told to refuse, or to hold every call until it is let go, as a keyring
// waiting on its unlock prompt does. It notes the calls in the order they began.
struct MemoryStore final : qmd::app::SecretStore {
  // The token the store holds; an empty optional is what read hands back as "no token", and the
  // bridge shows it to the page as the JSON text null.
  std::optional<std::string> token;
  // When set, read and write fail with this text after noting the call; clear never looks at it
  // and always succeeds.
  std::optional<std::string> refusal;

  // Notes the call first, so it is counted and may be held, and only then refuses or answers with
  // the token as it stands.
  std::expected<std::optional<std::string>, qmd::shell::Error> read() override {
    enter("read");
    if (refusal) return std::unexpected(qmd::shell::Error{*refusal});
    return token;
  }
  // The value is part of the noted call, so a test can check both the order of the writes and what
  // each one carried; the token changes only when no refusal is set.
  std::expected<void, qmd::shell::Error> write(const std::string& value) override {
    enter("write " + value);
    if (refusal) return std::unexpected(qmd::shell::Error{*refusal});
    token = value;
    return {};
  }
  std::expected<void, qmd::shell::Error> clear() override {
    enter("clear");
    token.reset();
    return {};
  }

  // From now on every call that begins waits in enter until release, or for at most five seconds.
  void hold() {
    std::lock_guard lock(mutex);
    holding = true;
  }
  // The flag is cleared under the lock, but the waiters are woken after the lock is dropped; they
  // recheck !holding, so no wake-up is lost.
  void release() {
    {
      std::lock_guard lock(mutex);
      holding = false;
    }
    changed.notify_all();
  }
  // Waits until a call has begun and is being held.
  void await_held_call() {
    std::unique_lock lock(mutex);
    // The count covers every call inside enter, so it is above zero only while a call is waiting
    // there; an ASSERT in a void helper fails the test and returns if none begins within five
    // seconds.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return held_calls > 0; }));
  }
  // Hands back a copy taken under the lock, because calls may still be noting themselves on other
  // threads.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return begun;
  }

 private:
  // The call is noted before any waiting, so the list gives the order in which calls began, not
  // the order they ended; the notify wakes await_held_call.
  void enter(std::string call) {
    std::unique_lock lock(mutex);
    begun.push_back(std::move(call));
    ++held_calls;
    changed.notify_all();
    // Let go after a while all the same, so that a fault in the shell fails the test instead of hanging it.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return !holding; });
    // Counted down whether it was let go or timed out, so a later await_held_call waits for a new
    // call.
    --held_calls;
  }

  // Guards holding, held_calls and begun, and is the mutex that the condition variable waits on.
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  int held_calls = 0;
  std::vector<std::string> begun;
};

// The answer to one message as it arrives from any thread; none once the shell has let go of the reply unanswered.
class AwaitedAnswer {
 public:
  // Every copy of the returned callable shares one Hold, so when the shell drops the last copy
  // without calling it, Hold's destructor gives an empty answer and get stops waiting at once
  // instead of after ten seconds.
  qmd::shell::BridgeReply reply() {
    auto hold = std::make_shared<Hold>(pending_);
    return [hold](qmd::shell::BridgeAnswer answer) { hold->pending->give(std::move(answer)); };
  }
  // Polls with a zero wait, so it never blocks; used to show an answer has not come yet.
  bool arrived() { return answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
  // Waits at most ten seconds. A std::future can be read only once, so get is meant to be called a
  // single time per answer.
  std::optional<qmd::shell::BridgeAnswer> get() {
    if (answer_.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the message was neither answered nor let go";
      return std::nullopt;
    }
    return answer_.get();
  }

 private:
  // Shared by the future's owner and every reply, so an answer given from a worker thread still
  // has a promise to land in after the AwaitedAnswer is gone.
  struct Pending {
    std::promise<std::optional<qmd::shell::BridgeAnswer>> promise;
    std::atomic<bool> given{false};
    void give(std::optional<qmd::shell::BridgeAnswer> answer) {
      // exchange lets only the first give reach the promise: an answer followed by the Hold's
      // destructor sets the answer, and the later empty give is dropped instead of throwing from a
      // second set_value.
      if (!given.exchange(true)) promise.set_value(std::move(answer));
    }
  };
  struct Hold {
    explicit Hold(std::shared_ptr<Pending> pending) : pending(std::move(pending)) {}
    ~Hold() { pending->give(std::nullopt); }
    std::shared_ptr<Pending> pending;
  };
  std::shared_ptr<Pending> pending_ = std::make_shared<Pending>();
  // Taken at construction, before any reply exists, so an answer can never arrive before there is
  // a future to read it.
  std::future<std::optional<qmd::shell::BridgeAnswer>> answer_ = pending_->promise.get_future();
};

class Bridge : public testing::Test {
 protected:
  // The limit on a secret-store call is a constructor argument so that BridgeOverAWaitingKeyring
  // can make it short enough to reach in a test.
  explicit Bridge(std::chrono::milliseconds secret_store_limit = qmd::app::SECRET_STORE_TIME_LIMIT)
      : secret_store_limit_(secret_store_limit) {}

  // The order matters: the commands are registered on the builder first, the data folder is
  // derived from the backend and the setup before the storage commands are bound to it, and the
  // key is read from the world script only after run has set up the view.
  void SetUp() override {
    // The process id keeps test runs in separate folders, and TearDown removes the folder again.
    root_ = std::filesystem::temp_directory_path() / ("qmd-bridge-" + std::to_string(::getpid()));
    qmd::shell::ShellBuilder builder;
    builder.plugin(
        qmd::shell::opener_plugin(true, [this](const std::string& url) -> std::expected<void, qmd::shell::Error> {
          opened_.push_back(url);
          if (launch_failure_) return std::unexpected(qmd::shell::Error{*launch_failure_});
          return {};
        }));
    for (auto& [name, command] : qmd::app::token_commands(store_, secret_store_limit_))
      builder.command(name, std::move(command));
    auto setup = qmd::app::shell_setup(qmd::app::build_app_context(qmd::shell::EmbeddedAssetTable{}));
    auto backend = std::make_unique<RecordingBackend>(&view_, root_);
    // The raw pointer is taken before ownership moves into build; it stays valid until app_ is
    // reset.
    backend_ = backend.get();
    qmd::shell::DataFolder data_folder = qmd::shell::program_data_folder(*backend, setup);
    for (auto& [name, command] : qmd::app::storage_commands(data_folder)) builder.command(name, std::move(command));
    auto built = std::move(builder).build(std::move(backend), std::move(setup), data_folder);
    // Kept in an optional so that a test or TearDown can destroy the application, and with it its
    // hold on the data folder, at a chosen moment.
    app_.emplace(std::move(built));
    app_->run();
    std::smatch key;
    // A message is answered only when it carries the 32 lowercase hex digits that the world script
    // holds; an ASSERT here ends the test before it runs.
    ASSERT_TRUE(std::regex_search(view_.world_script, key, std::regex("const key = \"([0-9a-f]{32})\";")));
    key_ = key[1];
  }
  void TearDown() override {
    // A call still held in the store is let go before the application is destroyed, so shutting
    // down does not sit out the store's five-second wait.
    store_->release();
    app_.reset();
    // Removed only after the application is gone, because the application holds this folder while
    // it lives.
    std::filesystem::remove_all(root_);
  }

  // Hands a message over as the web view does and gives back at once; the answer may come later, from any thread.
  std::shared_ptr<AwaitedAnswer> send(const std::string& json, const std::string& page = "quorvix://localhost/") {
    auto answer = std::make_shared<AwaitedAnswer>();
    // The page's origin travels with the message, and the ACL checks in the tests below turn on
    // it.
    view_.on_message({json, page}, answer->reply());
    return answer;
  }
  // Builds the same key, cmd and payload envelope as call, but returns before any answer, for
  // tests that must send while an earlier call is still held.
  std::shared_ptr<AwaitedAnswer> send_call(const std::string& command, const nlohmann::json& payload) {
    return send(nlohmann::json{{"key", key_}, {"cmd", command}, {"payload", payload}}.dump());
  }
  // Posts a message and waits for its answer; nothing when no answer came.
  std::optional<qmd::shell::BridgeAnswer> post(const std::string& json,
                                               const std::string& page = "quorvix://localhost/") {
    // Blocks for up to ten seconds; an empty result means the shell dropped the reply without
    // answering.
    return send(json, page)->get();
  }
  std::optional<qmd::shell::BridgeAnswer> call(const std::string& command, const nlohmann::json& payload,
                                               const std::string& page = "quorvix://localhost/") {
    return post(nlohmann::json{{"key", key_}, {"cmd", command}, {"payload", payload}}.dump(), page);
  }

  std::chrono::milliseconds secret_store_limit_;
  std::filesystem::path root_;
  // Gets filled in by the backend with the scheme, start URL, data folder, world script and
  // settings, and carries on_message, which is how send hands messages in.
  qmd::shell::WebViewSetup view_;
  RecordingBackend* backend_ = nullptr;  // owned by the application
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::optional<qmd::shell::Application> app_;
  std::string key_;
  // Every URL handed to the launcher, in order; emptied per case by tests that check it.
  std::vector<std::string> opened_;
  std::optional<std::string> launch_failure_;
};

// The view is checked as the shell left it after run; the data folder must already exist when the
// view is set up.
TEST_F(Bridge, SetsUpTheViewOnThePagesOriginWithTheDataFolderMadeFirst) {
  EXPECT_EQ(view_.scheme, "quorvix");
  EXPECT_EQ(view_.start_url, "quorvix://localhost/");
  EXPECT_EQ(view_.data_dir, root_ / "app.quorvix.merchant");
  EXPECT_TRUE(std::filesystem::is_directory(view_.data_dir));
  EXPECT_FALSE(view_.developer_tools);
  EXPECT_FALSE(view_.zoom_hotkeys);
  EXPECT_TRUE(view_.shell_takes_file_drops);
  EXPECT_THAT(view_.world_script, HasSubstr("plugin:opener|open_url"));
}

// Each of these lacks a valid copy of this run's key. The last case starts the key with a lone
// surrogate escape and keeps its other 31 digits. The reply is dropped in every case, so post
// comes back empty and not with an error.
TEST_F(Bridge, MessagesThatAreNotOurScriptsGetNoAnswerAtAll) {
  store_->token = "kept";
  const std::string other_key(32, '0');
  for (const std::string& message : {
           std::string("not json"),
           std::string("[1, 2]"),
           nlohmann::json{{"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", other_key}, {"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", key_.substr(0, 31)}, {"cmd", "read_token"}}.dump(),
           nlohmann::json{{"key", 12}, {"cmd", "read_token"}}.dump(),
           R"({"key":"\ud800)" + key_.substr(1) + R"(","cmd":"read_token"})",
       }) {
    EXPECT_FALSE(post(message).has_value()) << message;
  }
}

TEST_F(Bridge, TheTokenCommandsRunForThePagesOwnOrigin) {
  // Payloads are JSON text: with no token the read answers null, and after the store it answers
  // the token as a quoted JSON string.
  EXPECT_EQ(call("read_token", {})->payload, "null");
  EXPECT_TRUE(call("store_token", {{"token", "tok-1"}})->ok);
  EXPECT_EQ(store_->token, "tok-1");
  EXPECT_EQ(call("read_token", {})->payload, "\"tok-1\"");
  EXPECT_TRUE(call("clear_token", {})->ok);
  EXPECT_EQ(store_->token, std::nullopt);
}

TEST_F(Bridge, TheRoomCheckAnswersForTheDataFoldersDiskAndNamesItWhenThereIsNoRoom) {
  const std::string folder = (root_ / "app.quorvix.merchant").string();
  // A payload of null means there is room; both zero bytes and ten thousand bytes fit on the disk
  // that holds the data folder.
  EXPECT_EQ(call("check_storage_room", {{"bytes", 0}})->payload, "null");
  EXPECT_EQ(call("check_storage_room", {{"bytes", 10'000}})->payload, "null");
  // Sizes no disk has, up to the largest whole number: refused without the margin's sum overflowing into room.
  for (std::uint64_t bytes : {std::uint64_t{1} << 60, std::numeric_limits<std::uint64_t>::max()}) {
    auto refused = call("check_storage_room", {{"bytes", bytes}});
    EXPECT_FALSE(refused->ok);
    // The refusal names the data folder's path followed by an opening bracket; what comes after it
    // is left unchecked.
    EXPECT_THAT(refused->payload, testing::StartsWith("No space left on device: " + folder + " (")) << bytes;
  }
  // A missing size, a negative one, a fraction and a number written as text are all refused as
  // invalid arguments before any disk is asked.
  for (const nlohmann::json& payload : {nlohmann::json::object(), nlohmann::json{{"bytes", -1}},
                                        nlohmann::json{{"bytes", 1.5}}, nlohmann::json{{"bytes", "10"}}}) {
    auto refused = call("check_storage_room", payload);
    EXPECT_FALSE(refused->ok);
    EXPECT_THAT(refused->payload, HasSubstr("invalid args `bytes` for command `check_storage_room`")) << payload;
  }
  // The page's own origin only, as for the token commands.
  EXPECT_EQ(call("check_storage_room", {{"bytes", 0}}, "http://127.0.0.1:8765/")->payload,
            "Command check_storage_room not allowed by ACL");
}

TEST_F(Bridge, ARemovedOrReplacedDataFolderIsReportedGoneBeforeAnyRoomIsCounted) {
  // A gone folder is told by a folder_gone object that holds the path the web view was given, not
  // by an error text.
  const nlohmann::json gone = {{"folder_gone", view_.data_dir.string()}};
  std::filesystem::remove_all(view_.data_dir);
  EXPECT_EQ(nlohmann::json::parse(call("check_storage_room", {{"bytes", 0}})->payload), gone);
  // Made again at the same place, it is another folder all the same: the web view still writes into the old one.
  std::filesystem::create_directories(view_.data_dir);
  EXPECT_EQ(nlohmann::json::parse(call("check_storage_room", {{"bytes", 0}})->payload), gone);
  // Even a size no disk has: where the writes go is told first.
  EXPECT_EQ(nlohmann::json::parse(call("check_storage_room", {{"bytes", std::uint64_t{1} << 60}})->payload), gone);
}

// A data path with a byte that is not UTF-8 (a Latin-1 "é") is named in the room check's answers as text, with U+FFFD
// for that byte: the answers are JSON text, which cannot carry the byte itself.
TEST(RoomCheck, NamesADataFolderWhosePathIsNotUtf8AsText) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("qmd-latin1-" + std::to_string(::getpid()));
  const std::filesystem::path dir = root / "caf\xe9" / "app.quorvix.merchant";
  // The path as the answers show it, with U+FFFD standing in for the single byte that is not
  // UTF-8.
  const std::string shown = root.string() + "/caf\uFFFD/app.quorvix.merchant";
  auto commands = qmd::app::storage_commands(*qmd::shell::DataFolder::make(dir));
  auto check = [&](std::uint64_t bytes) {
    AwaitedAnswer answer;
    commands.at("check_storage_room")({{"bytes", bytes}}, answer.reply());
    return answer.get();
  };

  auto no_room = check(std::uint64_t{1} << 60);
  ASSERT_TRUE(no_room);
  EXPECT_FALSE(no_room->ok);
  EXPECT_THAT(no_room->payload, testing::StartsWith("No space left on device: " + shown + " ("));

  // Removed after DataFolder::make has taken note of it, so the next check answers that the folder
  // is gone; as in the fixture's test, that answer has ok set.
  std::filesystem::remove_all(dir);
  auto gone = check(0);
  ASSERT_TRUE(gone);
  EXPECT_TRUE(gone->ok);
  EXPECT_EQ(nlohmann::json::parse(gone->payload), (nlohmann::json{{"folder_gone", shown}}));
  std::filesystem::remove_all(root);
}

TEST_F(Bridge, TheDataFolderIsHeldByOneProgramAtATimeAndALaterStartBringsItsWindowToTheFront) {
  // The fixture's application holds the folder; a later claim on it, even from this process, finds it taken and
  // has the holder present its windows with the later start's id.
  auto folder = qmd::shell::DataFolder::make(view_.data_dir);
  const std::filesystem::path runtime = backend_->user_runtime_root();
  // The outer expected reports a failure to try at all; an empty inner value means the folder is
  // already held, and the holder is then asked to present its windows under the given id.
  auto taken = qmd::shell::FolderLock::take(*folder, runtime, "later-start_TIME42");
  ASSERT_TRUE(taken.has_value()) << taken.error().message;
  EXPECT_FALSE(taken->has_value());
  EXPECT_THAT(backend_->presented(), testing::ElementsAre("later-start_TIME42"));
  // Destroying the application lets go of the folder, so the next claim gets the lock.
  app_.reset();
  auto free = qmd::shell::FolderLock::take(*folder, runtime, "");
  ASSERT_TRUE(free.has_value());
  EXPECT_TRUE(free->has_value());
}

// Each case is answered with ok false and exactly this text: a different origin, host or port, a
// command not granted or not known, or missing arguments.
TEST_F(Bridge, RefusalsComeBackAsTheirTexts) {
  struct Case {
    std::string command;
    nlohmann::json payload;
    std::string page;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"read_token", {}, "http://127.0.0.1:8765/", "Command read_token not allowed by ACL"},
           {"read_token", {}, "quorvix://localhost.example/", "Command read_token not allowed by ACL"},
           {"read_token", {}, "quorvix://localhost:8080/", "Command read_token not allowed by ACL"},
           {"plugin:opener|open_url",
            {{"url", "https://a.example/"}},
            "https://a.example/",
            "Command plugin:opener|open_url not allowed by ACL"},
           {"plugin:opener|open_path",
            {{"path", "/etc"}},
            "quorvix://localhost/",
            "Command plugin:opener|open_path not allowed by ACL"},
           {"plugin:window|title", {}, "quorvix://localhost/", "Command title not found"},
           {"plugin:opener|reveal_item_in_dir", {}, "quorvix://localhost/", "Command reveal_item_in_dir not found"},
           {"drop_tables", {}, "quorvix://localhost/", "Command drop_tables not found"},
           {"store_token",
            {},
            "quorvix://localhost/",
            "invalid args `token` for command `store_token`: a text is required"},
       }) {
    std::optional<qmd::shell::BridgeAnswer> answer = call(c.command, c.payload, c.page);
    ASSERT_TRUE(answer.has_value()) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->payload, c.error) << c.command << " from " << c.page;
  }
  // None of the refused opener calls reached the launcher.
  EXPECT_TRUE(opened_.empty());
}

// All of these carry the right key and are refused before the store is reached: the token is
// unchanged and the store noted no call at all, not even a read.
TEST_F(Bridge, EveryRequestWithTheKeyThatIsNotCarriedOutIsRefusedWithItsText) {
  store_->token = "older";
  const std::string key = R"({"key":")" + key_ + R"(",)";
  // A lone surrogate anywhere in the message is refused, even in a field the command does not
  // read, as the read_token case shows.
  const std::string lone = "invalid request: it holds text that is not valid UTF-16 (a lone surrogate)";
  const std::string not_an_object = "invalid args for command `store_token`: the arguments must be an object";
  const std::string token_args = "invalid args `token` for command `store_token`: ";
  struct Case {
    std::string what;
    std::string message;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"arguments that are a text", key + R"("cmd":"store_token","payload":"tok-new"})", not_an_object},
           {"arguments that are a list", key + R"("cmd":"store_token","payload":["tok-new"]})", not_an_object},
           {"no command", key + R"("payload":{"token":"tok-new"}})", "invalid request: the command must be a text"},
           {"a command that is a number", key + R"("cmd":7})", "invalid request: the command must be a text"},
           {"a token that is a number", key + R"("cmd":"store_token","payload":{"token":7}})",
            token_args + "a text is required"},
           {"a lone high surrogate", key + R"("cmd":"store_token","payload":{"token":"a\ud800b"}})", lone},
           {"a lone low surrogate", key + R"("cmd":"store_token","payload":{"token":"\uDC00"}})", lone},
           {"a high surrogate at the end", key + R"("cmd":"store_token","payload":{"token":"tok\ud83d"}})", lone},
           {"two high surrogates", key + R"("cmd":"store_token","payload":{"token":"\ud83d\ud83d\ude00"}})", lone},
           {"a lone surrogate after a pair", key + R"("cmd":"store_token","payload":{"token":"\ud83d\ude00\udfff"}})",
            lone},
           {"a lone surrogate beside the token", key + R"("cmd":"read_token","payload":{"note":"\udfff"}})", lone},
           {"a token over the limit",
            key + R"("cmd":"store_token","payload":{"token":")" + std::string(16385, 't') + R"("}})",
            token_args + "the token is larger than 16384 bytes"},
           {"a token with a NUL", key + R"("cmd":"store_token","payload":{"token":"tok\u0000new"}})",
            token_args + "the token holds the character U+0000"},
           {"a message over the limit",
            key + R"("cmd":"store_token","payload":{"token":"tok-new","pad":")" + std::string(64 * 1024, ' ') +
                R"("}})",
            "invalid request: the message is larger than 65536 bytes"},
       }) {
    std::optional<qmd::shell::BridgeAnswer> answer = post(c.message);
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_FALSE(answer->ok) << c.what;
    EXPECT_EQ(answer->payload, c.error) << c.what;
  }
  EXPECT_EQ(store_->token, "older");
  EXPECT_EQ(store_->calls(), std::vector<std::string>{});
}

TEST_F(Bridge, TokensThatLookOddButAreWholeAreKeptAsTheyCame) {
  struct Case {
    std::string what;
    std::string json_text;  // the token as JSON writes it
    std::string kept;
  };
  for (const Case& c : std::vector<Case>{
           {"a surrogate pair", R"("tok\ud83d\ude00")", "tok\xF0\x9F\x98\x80"},
           {"an escaped backslash before u", R"("tok\\ud800")", R"(tok\ud800)"},
           {"a token at the limit", "\"" + std::string(16384, 't') + "\"", std::string(16384, 't')},
       }) {
    std::optional<qmd::shell::BridgeAnswer> answer =
        post(R"({"key":")" + key_ + R"(","cmd":"store_token","payload":{"token":)" + c.json_text + "}}");
    ASSERT_TRUE(answer.has_value()) << c.what;
    EXPECT_TRUE(answer->ok) << c.what << ": " << answer->payload;
    EXPECT_EQ(store_->token, c.kept) << c.what;
  }
}

// The read is held in the store while the write and the clear arrive; after release they run in
// the order sent, so the read still sees the older token and the clear, running last, leaves none.
TEST_F(Bridge, TokenCallsRunInTheOrderTheyCame) {
  store_->token = "older";
  store_->hold();
  auto read = send_call("read_token", {});
  store_->await_held_call();
  auto write = send_call("store_token", {{"token", "newer"}});
  auto clear = send_call("clear_token", {});
  store_->release();
  EXPECT_EQ(read->get()->payload, "\"older\"");
  EXPECT_TRUE(write->get()->ok);
  EXPECT_TRUE(clear->get()->ok);
  EXPECT_EQ(store_->calls(), (std::vector<std::string>{"read", "write newer", "clear"}));
  EXPECT_EQ(store_->token, std::nullopt);
}

// The store's refusal comes back to the page word for word as the payload.
TEST_F(Bridge, ASecretStoreThatRefusesTellsThePageWhy) {
  store_->refusal = "The name org.freedesktop.secrets was not provided by any .service files";
  std::optional<qmd::shell::BridgeAnswer> answer = call("store_token", {{"token", "tok"}});
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->payload, *store_->refusal);
}

// Only lowercase https, http, mailto and tel are opened; the scheme is matched case by case, so
// HTTPS is refused. A refusal is answered with a fixed text and the launcher is never called.
TEST_F(Bridge, TheOpenerOpensOnlyTheFourSchemesOfItsScope) {
  struct Case {
    std::string url;
    bool opens;
  };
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
    opened_.clear();
    std::optional<qmd::shell::BridgeAnswer> answer = call("plugin:opener|open_url", {{"url", c.url}});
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

// The launcher's error text is handed back as the payload, unchanged.
TEST_F(Bridge, AHandlerThatCannotStartIsReportedToTheRequest) {
  launch_failure_ = "Operation not supported";
  std::optional<qmd::shell::BridgeAnswer> answer = call("plugin:opener|open_url", {{"url", "https://example.org/"}});
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->payload, "Operation not supported");
}

// The same bridge over a keyring that may keep a call waiting, with a time limit short enough to reach in a test.
class BridgeOverAWaitingKeyring : public Bridge {
 protected:
  // One second: long enough for await_held_call to see the call, short enough for the test to wait
  // it out.
  static constexpr std::chrono::milliseconds LIMIT{1000};
  BridgeOverAWaitingKeyring() : Bridge(LIMIT) {}
  // The refusal the page gets when a keyring call outlasts the limit.
  const std::string timeout_text_ =
      "The keyring did not answer in time; it may be locked and waiting for its password.";
};

TEST_F(BridgeOverAWaitingKeyring, AWaitingCallHoldsUpNothingElseAndIsRefusedWhenItsTimeIsUp) {
  store_->token = "older";
  store_->hold();
  const auto sent = std::chrono::steady_clock::now();
  // The workers here run inline: a token call run on them would hold this very call until the keyring answers.
  auto read = send_call("read_token", {});
  store_->await_held_call();
  // While the store holds the read, no answer has been given.
  EXPECT_FALSE(read->arrived());
  // An opener call is answered while the token call is still held, so a held keyring call does not
  // hold up other commands.
  EXPECT_TRUE(call("plugin:opener|open_url", {{"url", "https://example.org/"}})->ok);
  std::optional<qmd::shell::BridgeAnswer> answer = read->get();
  // The refusal comes no earlier than the limit after sending.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, LIMIT);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->payload, timeout_text_);
  // The held read is let go so that it ends before TearDown.
  store_->release();
}

// A write is held past its limit and the clear queued behind it is refused in turn. After release,
// the late write still stores "first", the clear never runs, and the read sent afterwards runs
// only once the write has ended, so it sees "first".
TEST_F(BridgeOverAWaitingKeyring, ACallWhoseTimeIsUpNeverRunsLateAndTheNextOneStillWaitsItsTurn) {
  store_->token = "older";
  store_->hold();
  auto first = send_call("store_token", {{"token", "first"}});
  store_->await_held_call();
  auto queued = send_call("clear_token", {});
  // The queued clear is refused with the same timeout text, even though it never reached the
  // store.
  EXPECT_EQ(first->get()->payload, timeout_text_);
  EXPECT_EQ(queued->get()->payload, timeout_text_);
  // The keyring answers the first call at last, after its refusal: the answer goes nowhere, the clear that was
  // refused before its turn never runs, and the next call runs after the late one, not beside it.
  auto next = send_call("read_token", {});
  store_->release();
  std::optional<qmd::shell::BridgeAnswer> read = next->get();
  EXPECT_TRUE(read->ok);
  EXPECT_EQ(read->payload, "\"first\"");
  // The store noted only the late write and the read; the refused clear never reached it.
  EXPECT_EQ(store_->calls(), (std::vector<std::string>{"write first", "read"}));
}

}  // namespace

// The call queue's answers when a call throws in place of answering.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/call_queue.hpp"
#include "shell/panic.hpp"

namespace {

// Each case pushes a failing call and then a good one on the same queue, and checks two things:
// the failure comes back as a refused answer that starts with the case's text, and the call behind
// it still answers.
TEST(CallQueue, ACallThatThrowsIsRefusedWithItsTextAndTheCallsBehindItStillRun) {
  struct Case {
    std::string what;
    qmd::shell::QueuedCall call;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a std::exception", []() -> qmd::shell::BridgeAnswer { throw std::runtime_error("the disk is gone"); },
       "The command failed: the disk is gone"},
      // The fault the storage command once met: JSON that cannot be made into text.
      {"a JSON error",
       [] {
         // Nothing is thrown here directly: nlohmann::json's dump() throws a type_error (316 in
         // the expected text) for a string whose bytes are not valid UTF-8, so the queue meets a
         // JSON exception.
         return qmd::shell::BridgeAnswer{true, nlohmann::json("caf\xe9").dump()};
       },
       "The command failed: [json.exception.type_error.316]"},
      {"something that is not a std::exception", []() -> qmd::shell::BridgeAnswer { throw 7; },
       "The command failed: an exception that is not a std::exception"},
      {"a panic", []() -> qmd::shell::BridgeAnswer { qmd::shell::panic("the call cannot go on"); },
       "The command failed: the call cannot go on"},
  };
  qmd::shell::CallQueue queue("test-queue", std::chrono::seconds(10), "late");
  // A panic writes its report to standard error; capturing it keeps the report out of the test
  // output, and the captured text is dropped at the end.
  testing::internal::CaptureStderr();  // the panic's report
  for (const Case& failing : cases) {
    std::promise<qmd::shell::BridgeAnswer> refused;
    std::promise<qmd::shell::BridgeAnswer> next;
    // The two calls are pushed back to back, so the second one answers only if the queue goes on
    // after the first one throws.
    queue.push(failing.call, [&](qmd::shell::BridgeAnswer answer) { refused.set_value(std::move(answer)); });
    queue.push([] { return qmd::shell::answer_value("after"); },
               [&](qmd::shell::BridgeAnswer answer) { next.set_value(std::move(answer)); });
    auto first = refused.get_future();
    ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready) << failing.what;
    const qmd::shell::BridgeAnswer answer = first.get();
    EXPECT_FALSE(answer.ok) << failing.what;
    // Only the start is fixed, because the rest of the refusal carries the exception's own text
    // after the prefix.
    EXPECT_THAT(answer.payload, testing::StartsWith(failing.refusal)) << failing.what;
    auto second = next.get_future();
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready) << failing.what;
    // answer_value gives its payload as JSON text, so a plain string comes back in quotes.
    EXPECT_EQ(second.get().payload, "\"after\"") << failing.what;
  }
  testing::internal::GetCapturedStderr();
}

// answer_value (through JSON) and answer_error both turn a byte that is not valid UTF-8 into the
// three UTF-8 bytes of the replacement character, where the JSON case above failed.
TEST(BridgeAnswers, TextThatIsNotUtf8IsGivenWithReplacementCharacters) {
  EXPECT_EQ(qmd::shell::answer_value({{"folder_gone", "/home/caf\xe9"}}).payload,
            "{\"folder_gone\":\"/home/caf\xEF\xBF\xBD\"}");
  const qmd::shell::BridgeAnswer refusal = qmd::shell::answer_error("No space left on device: /home/caf\xe9");
  EXPECT_FALSE(refusal.ok);
  EXPECT_EQ(refusal.payload, "No space left on device: /home/caf\xEF\xBF\xBD");
}

}  // namespace

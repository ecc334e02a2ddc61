// Every asset request of the web view finishes exactly once, whatever its answer does.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "shell/assets_finish.hpp"
#include "shell/panic.hpp"

namespace {

constexpr const char* ORIGIN = "quorvix://localhost";

// A 200 answer whose body is the three bytes "<p>".
qmd::shell::AssetResponse page() { return {200, "OK", {}, "text/html", {'<', 'p', '>'}}; }

std::string body_of(const qmd::shell::AssetResponse& response) { return {response.body.begin(), response.body.end()}; }

// answer_to_the_end gives finish one response per request. The first respond wins. A throw before
// any answer becomes a 500 carrying the exception's text and still propagates, and a throw after
// the answer keeps the 200 but propagates too. An answer that never responds becomes a 500 with no
// throw.
TEST(AssetAnswersFinish, WithTheAnswerOrTheFailureAnswerAndOnlyOnce) {
  struct Case {
    std::string what;
    std::function<void(qmd::shell::AssetRequest, std::function<void(qmd::shell::AssetResponse)>)> answer;
    int status;
    std::string body;
    bool throws;
  };
  // Only the second case starts this thread. Its respond fills finished from that thread, so the
  // loop joins it before reading.
  std::thread later;
  const std::vector<Case> cases{
      {"an answer", [](auto, auto respond) { respond(page()); }, 200, "<p>", false},
      {"an answer given later on another thread",
       [&](auto, auto respond) { later = std::thread([respond] { respond(page()); }); }, 200, "<p>", false},
      {"a failure before the answer", [](auto, auto) { throw std::runtime_error("the table is gone"); }, 500,
       "the table is gone", true},
      {"a panic before the answer", [](auto, auto) { throw qmd::shell::PanicUnwind{"the decoder broke"}; }, 500,
       "the decoder broke", true},
      {"a responder dropped unanswered", [](auto, auto) {}, 500, "the asset request was left without an answer", false},
      {"a failure after the answer",
       [](auto, auto respond) {
         respond(page());
         throw std::runtime_error("too late");
       },
       200, "<p>", true},
      {"two answers",
       [](auto, auto respond) {
         respond(page());
         respond(qmd::shell::AssetResponse{204, "No Content", {}, "text/plain", {}});
       },
       200, "<p>", false},
  };
  for (const Case& c : cases) {
    std::vector<qmd::shell::AssetResponse> finished;
    auto run = [&] {
      qmd::shell::answer_to_the_end(
          c.answer, qmd::shell::AssetRequest{"GET", "quorvix://localhost/", {}, {}}, ORIGIN,
          [&](qmd::shell::AssetResponse response) { finished.push_back(std::move(response)); });
    };
    // The throws flag separates the cases where the exception must reach the caller from those
    // where it must not.
    if (c.throws) {
      EXPECT_ANY_THROW(run()) << c.what;
    } else {
      EXPECT_NO_THROW(run()) << c.what;
    }
    if (later.joinable()) later.join();
    // There is exactly one entry in every case: never none, and never a second from the "two
    // answers" case.
    ASSERT_EQ(finished.size(), 1u) << c.what;
    EXPECT_EQ(finished[0].status, c.status) << c.what;
    EXPECT_EQ(body_of(finished[0]), c.body) << c.what;
    // Failure answers are plain text with exactly the origin and Content-Type headers, in that
    // order.
    if (c.status == 500) {
      EXPECT_EQ(finished[0].content_type, "text/plain") << c.what;
      EXPECT_EQ(finished[0].headers, (std::vector<std::pair<std::string, std::string>>{
                                         {"Access-Control-Allow-Origin", ORIGIN}, {"Content-Type", "text/plain"}}))
          << c.what;
    }
  }
}

}  // namespace

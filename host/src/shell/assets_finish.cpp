/*
 * Runs an asset answerer so that its request is finished exactly once. A responder shared by every
 * copy of the callback passes on the first response and drops later ones. It sends a failure
 * answer when the answerer throws or when the last copy goes away without a response.
 */
#include "shell/assets_finish.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <utility>

#include "shell/panic.hpp"

namespace qmd::shell {
namespace {

class OnceResponder {
 public:
  OnceResponder(std::string origin, AssetRespond finish) : origin_(std::move(origin)), finish_(std::move(finish)) {}
  OnceResponder(const OnceResponder&) = delete;
  OnceResponder& operator=(const OnceResponder&) = delete;
  ~OnceResponder() {
    if (!given_.load()) finish_(asset_failure_response(origin_, "the asset request was left without an answer"));
  }

  void give(AssetResponse response) {
    // exchange lets only the first caller, on any thread, reach finish; later responses and the
    // destructor's fallback all see true.
    if (!given_.exchange(true)) finish_(std::move(response));
  }
  void give_failure(std::string_view text) { give(asset_failure_response(origin_, text)); }

 private:
  std::string origin_;
  AssetRespond finish_;
  std::atomic<bool> given_{false};
};

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (const PanicUnwind& panic) {
    return panic.message;
  } catch (...) {
    return "the asset answer failed";
  }
}

}  // namespace

void answer_to_the_end(const AssetAnswerer& answer, AssetRequest request, std::string origin, AssetRespond finish) {
  auto responder = std::make_shared<OnceResponder>(std::move(origin), std::move(finish));
  try {
    answer(std::move(request), [responder](AssetResponse response) { responder->give(std::move(response)); });
  } catch (...) {
    // Gives nothing if answer already responded before throwing; the exception still goes on to
    // the caller.
    responder->give_failure(failure_text(std::current_exception()));
    throw;
  }
}

}  // namespace qmd::shell

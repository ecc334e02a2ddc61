#include "shell/call_queue.hpp"

#include <utility>
#include <vector>

#include "shell/bridge_answer.hpp"
#include "shell/panic.hpp"

namespace qmd::shell {
namespace {

// A call that throws is refused with the exception's text: nothing that a call does ends the queue's thread, and with
// it the process.
BridgeAnswer answer_of(const QueuedCall& call) {
  try {
    return call();
  } catch (...) {
    return answer_failure("The command", std::current_exception());
  }
}

}  // namespace

CallQueue::CallQueue(std::string name, std::chrono::milliseconds limit, std::string timeout_text)
    : name_(std::move(name)), limit_(limit), timeout_text_(std::move(timeout_text)) {
  worker_ = std::thread([this] { work(); });
  watcher_ = std::thread([this] { watch(); });
}

CallQueue::~CallQueue() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  worker_.join();
  watcher_.join();
}

void CallQueue::push(QueuedCall call, BridgeReply reply) {
  auto pending = std::make_shared<Pending>();
  pending->call = std::move(call);
  pending->reply = std::move(reply);
  pending->deadline = std::chrono::steady_clock::now() + limit_;
  {
    std::lock_guard lock(mutex_);
    waiting_.push_back(std::move(pending));
  }
  changed_.notify_all();
}

void CallQueue::work() {
  set_current_thread_name(name_);
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closing_ || !waiting_.empty(); });
    if (closing_) return;
    std::shared_ptr<Pending> call = std::move(waiting_.front());
    waiting_.pop_front();
    if (std::chrono::steady_clock::now() >= call->deadline) {
      // Its time ran out just now, before the watcher saw it: it is refused unstarted, like the others.
      call->answered = true;
      lock.unlock();
      call->reply(answer_error(timeout_text_));
      lock.lock();
      continue;
    }
    running_ = call;
    lock.unlock();
    BridgeAnswer answer = answer_of(call->call);
    lock.lock();
    running_.reset();
    const bool late = std::exchange(call->answered, true);
    changed_.notify_all();
    if (late) continue;
    lock.unlock();
    call->reply(std::move(answer));
    lock.lock();
  }
}

void CallQueue::watch() {
  set_current_thread_name(name_ + "-timer");
  std::unique_lock lock(mutex_);
  while (!closing_) {
    // Deadlines follow the order of the pushes, so the earliest one is the running call's, else the first waiting.
    std::shared_ptr<Pending> next = running_ && !running_->answered ? running_ : nullptr;
    if (!next && !waiting_.empty()) next = waiting_.front();
    if (!next) {
      changed_.wait(lock);
      continue;
    }
    changed_.wait_until(lock, next->deadline);
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<Pending>> refused;
    if (running_ && !running_->answered && running_->deadline <= now) {
      running_->answered = true;
      refused.push_back(running_);
    }
    while (!waiting_.empty() && waiting_.front()->deadline <= now) {
      waiting_.front()->answered = true;
      refused.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    if (refused.empty()) continue;
    lock.unlock();  // a reply may take its time
    for (const std::shared_ptr<Pending>& call : refused) call->reply(answer_error(timeout_text_));
    lock.lock();
  }
}

}  // namespace qmd::shell

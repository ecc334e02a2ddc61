#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "shell/bridge_answer.hpp"

namespace qmd::shell {

// One call's work: gives its answer. One that throws is refused with the exception's text.
using QueuedCall = std::function<BridgeAnswer()>;

// Carries out calls one at a time, in the order they came, on a thread of its own, and answers each of them within
// a time limit counted from the moment it was pushed: with its own answer, or with a refusal when its time is up.
//
// A call whose time is up before its turn comes is refused and never started, so nothing happens behind a refusal.
// A call whose time is up while it runs is refused at once but runs to its end; its late answer is dropped, and the
// calls behind it wait for that end, so that no call overtakes an earlier one.
class CallQueue {
 public:
  CallQueue(std::string name, std::chrono::milliseconds limit, std::string timeout_text);
  // Drops the calls that have not started, unanswered, and waits for the running one to end.
  ~CallQueue();
  CallQueue(const CallQueue&) = delete;
  CallQueue& operator=(const CallQueue&) = delete;

  // Never waits; reply is called exactly once, from one of the queue's threads.
  void push(QueuedCall call, BridgeReply reply);

 private:
  struct Pending {
    QueuedCall call;
    BridgeReply reply;
    std::chrono::steady_clock::time_point deadline;
    bool answered = false;
  };

  void work();
  // Answers the calls whose time is up; runs on a thread of its own, since the worker may be held in a call.
  void watch();

  std::string name_;
  std::chrono::milliseconds limit_;
  std::string timeout_text_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::shared_ptr<Pending>> waiting_;
  std::shared_ptr<Pending> running_;
  bool closing_ = false;
  std::thread worker_;
  std::thread watcher_;
};

}  // namespace qmd::shell

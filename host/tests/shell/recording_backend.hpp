#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shell/window_shell.hpp"

// Runs the application's window set-up at once and keeps what it asked of the platform; workers run inline.
class RecordingBackend final : public qmd::shell::WindowBackend {
 public:
  RecordingBackend(qmd::shell::WebViewSetup* view, std::filesystem::path root) : view_(view), root_(std::move(root)) {}
  bool runtime_installed() const override { return true; }
  void show_missing_runtime_dialog() override {}
  std::filesystem::path user_data_root() const override { return root_; }
  std::filesystem::path user_runtime_root() const override { return root_; }
  std::expected<void, qmd::shell::Error> data_folder_writable(const std::filesystem::path&) const override {
    return {};
  }
  std::expected<void, qmd::shell::Error> create_window(const qmd::shell::WindowSetup&,
                                                       qmd::shell::WebViewSetup view) override {
    *view_ = std::move(view);
    return {};
  }
  void spawn(std::function<void()> work) override { work(); }
  std::string startup_id() const override { return "recorded-start_TIME1"; }
  void present_windows(std::string startup_id, std::function<void()> done) override {
    {
      std::lock_guard lock(mutex_);
      presented_.push_back(std::move(startup_id));
    }
    done();
  }
  // The start-up ids of the later starts that asked for the windows, in order (they ask from the lock's thread).
  std::vector<std::string> presented() const {
    std::lock_guard lock(mutex_);
    return presented_;
  }
  int run(std::function<void()> on_ready) override {
    on_ready();
    return 0;
  }

 private:
  qmd::shell::WebViewSetup* view_;
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::vector<std::string> presented_;
};

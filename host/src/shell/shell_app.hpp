#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/context.hpp"
#include "shell/bridge.hpp"
#include "shell/panic.hpp"
#include "shell/window_shell.hpp"

namespace qmd {

template <class T>
using Result = std::variant<T, Error>;

// Carries out one command; runs on a worker thread. Nothing when it knows no such command.
using CommandHandler =
    std::function<std::optional<BridgeAnswer>(std::string_view command, const nlohmann::json& payload, const AppContext&)>;

// Carries out one of the application's own commands. Called on the main thread, so it must not wait there; it
// answers exactly once, from any thread, also for a command it does not know.
using AppCommandHandler = std::function<void(std::string_view command, const nlohmann::json& payload, BridgeReply reply)>;

struct Plugin {
  std::string name;
  std::vector<std::string> scripts;  // run in the bridge's isolated world, with `invoke` in reach
  CommandHandler run;
};

BridgeAnswer answer_value(const nlohmann::json& value);
BridgeAnswer answer_error(std::string text);

class Application;

class ShellBuilder {
 public:
  static ShellBuilder with_defaults();

  // Registering a plugin replaces an earlier one of the same name.
  ShellBuilder& plugin(Plugin plugin);
  // The application's own commands (their names are listed in app/app_commands.hpp).
  ShellBuilder& app_commands(AppCommandHandler handler);

  // Takes the context over. An Error when the platform's toolkit cannot start.
  Result<Application> build(AppContext context) &&;
  // The same on a backend of the caller's.
  Result<Application> build_on(std::unique_ptr<WindowBackend> backend, AppContext context) &&;

 private:
  ShellBuilder() = default;
  std::vector<Plugin> plugins_;
  AppCommandHandler app_commands_;
};

class Application {
 public:
  // Runs the event loop on the main thread until the last window is gone; the process's exit status.
  int run();

  // The shell's answer to one bridge message of window `label` (exposed for the message checks).
  void handle_message(std::string_view label, BridgeMessage message, BridgeReply reply);

 private:
  friend class ShellBuilder;
  Application(std::unique_ptr<WindowBackend> backend, AppContext context, std::vector<Plugin> plugins,
              AppCommandHandler app_commands, bool runtime_installed);

  void create_windows();
  void create_window(const WindowSettings& settings);

  // Heap-held so that call-backs keep pointing at it when the application value moves.
  struct State {
    std::unique_ptr<WindowBackend> backend;
    AppContext context;
    std::vector<Plugin> plugins;
    AppCommandHandler app_commands;
    bool runtime_installed;
    LaunchKey key;
  };
  std::unique_ptr<State> state_;
};

}  // namespace qmd

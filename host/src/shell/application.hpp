#pragma once

#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/access_authority.hpp"
#include "shell/app_command.hpp"
#include "shell/assets.hpp"
#include "shell/bridge.hpp"
#include "shell/data_folder.hpp"
#include "shell/error.hpp"
#include "shell/folder_lock.hpp"
#include "shell/panic.hpp"
#include "shell/plugin.hpp"
#include "shell/window_shell.hpp"

namespace qmd::shell {

// One window the shell makes when it starts.
struct WindowPlan {
  std::string label;
  WindowSetup window;
  std::string start_page;  // a path inside the page's own assets; "index.html" is the origin's root
  std::optional<std::filesystem::path> data_directory;  // absent: the program's own data folder
  bool developer_tools = false;
  bool zoom_hotkeys = false;
  bool shell_takes_file_drops = true;
};

// Everything the shell serves, as plain values.
struct ShellSetup {
  std::string data_folder_name;  // the program's folder inside the platform's root of user data
  std::string scheme;            // the page's custom scheme
  std::string origin;            // scheme "://" host, without a trailing "/"
  std::vector<WindowPlan> windows;
  std::string page_failed_text;  // dialog markup, when the page stopped working again right after it was loaded again
  BridgeNames bridge;            // what the page and the bridge script call their events
  std::unique_ptr<const EmbeddedAssetTable> assets;
  AccessAuthority authority;  // decides every command request
};

// The one place where the program's own data folder is worked out: the setup's folder inside the backend's root of
// user data, made when missing. Its claim, its room check and the web view all take this value. Panics when the
// folder cannot be made.
DataFolder program_data_folder(const WindowBackend& backend, const ShellSetup& setup);

class Application;

// Starts from the shell's defaults, no plugins and no commands of the application's own; the program registers what
// it brings.
class ShellBuilder {
 public:
  // Registering a plugin replaces an earlier one of the same name.
  ShellBuilder& plugin(Plugin plugin);
  // Binds one of the application's own commands to its name; a later one of the same name replaces it.
  ShellBuilder& command(std::string name, AppCommand run);

  // The application over a platform's backend, with its own data folder; takes the setup over. Panics off the main
  // thread.
  Application build(std::unique_ptr<WindowBackend> backend, ShellSetup setup, DataFolder data_folder) &&;

 private:
  std::vector<Plugin> plugins_;
  std::map<std::string, AppCommand, std::less<>> commands_;
};

class Application {
 public:
  // Runs the event loop on the main thread until the last window is gone; the process's exit status.
  int run();

  // The shell's answer to one bridge message of window `label`.
  void handle_message(std::string_view label, BridgeMessage message, BridgeReply reply);

 private:
  friend class ShellBuilder;
  Application(std::unique_ptr<WindowBackend> backend, ShellSetup setup, DataFolder data_folder,
              std::vector<Plugin> plugins, std::map<std::string, AppCommand, std::less<>> commands,
              bool runtime_installed);

  void create_windows();
  void create_window(const WindowPlan& plan);

  // Heap-held so that call-backs keep pointing at it when the application value moves.
  struct State {
    std::unique_ptr<WindowBackend> backend;
    ShellSetup setup;
    DataFolder data_folder;  // the program's own, for the windows without a folder of their own
    std::vector<Plugin> plugins;
    std::map<std::string, AppCommand, std::less<>> commands;
    bool runtime_installed;
    LaunchKey key;
    // Held while the program runs: one program per data folder. Last, so that their threads, which reach the
    // backend, end first.
    std::vector<FolderLock> folder_locks;
  };
  std::unique_ptr<State> state_;
};

}  // namespace qmd::shell

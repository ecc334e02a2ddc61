#pragma once

// The one seam between the window shell and the platform: everything a backend (GTK + WebKitGTK here) must do,
// as plain values and call-backs. Nothing above this header knows which toolkit draws the window.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/bridge_answer.hpp"
#include "shell/error.hpp"

namespace qmd::shell {

struct WindowSetup {
  std::string title;
  double inner_width = 0;
  double inner_height = 0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool maximized = false;
  bool fullscreen = false;
  // Straight RGBA rows, top to bottom; constant data that outlives the window.
  std::span<const std::uint8_t> icon_rgba;
  std::uint32_t icon_width = 0;
  std::uint32_t icon_height = 0;
};

// One message that the bridge script posted, as JSON text, with the address of the page that held the script.
struct BridgeMessage {
  std::string json;
  std::string page_uri;
};

// Called on a worker thread; must call respond exactly once, from any thread.
using AssetAnswerer = std::function<void(AssetRequest request, std::function<void(AssetResponse)> respond)>;

struct WebViewSetup {
  std::string scheme;              // the page's custom scheme: registered as secure and CORS-enabled
  std::string origin;              // scheme "://" host, without a trailing "/"
  std::string start_url;           // where the web view goes first
  std::filesystem::path data_dir;  // website data (local storage and the rest); exists already
  bool developer_tools = false;
  bool zoom_hotkeys = false;
  bool shell_takes_file_drops = true;
  AssetAnswerer answer_asset;
  // Run before the page's own scripts, in an isolated script world of the top frame, only on the page's origin;
  // the message handler exists in that world only, so neither the page's world nor any frame can reach it.
  std::string script_world;
  std::string world_script;
  std::string message_handler;
  // Dispatched on the page's document when the web view's storage process has ended and been started again.
  std::string storage_restarted_event;
  std::function<void(BridgeMessage, BridgeReply)> on_message;  // main thread
  // Main thread: an address that the window's top frame was kept from (anything off the page's origin), for the
  // opener to open with the desktop's default program or to refuse.
  std::function<void(std::string url)> open_elsewhere;
  // What the user is told (as dialog markup) before the program ends because the page stopped working again right
  // after it was loaded again.
  std::string page_failed_text;
};

class WindowBackend {
 public:
  virtual ~WindowBackend() = default;

  // Whether the web view's runtime is installed (asked once, while the application is built).
  virtual bool runtime_installed() const = 0;
  // Blocks until the user closes it.
  virtual void show_missing_runtime_dialog() = 0;
  // The folder inside which the program's own user-data folder lives.
  virtual std::filesystem::path user_data_root() const = 0;
  // The user's own folder for the sockets and locks of its running programs.
  virtual std::filesystem::path user_runtime_root() const = 0;
  // Whether the web view can keep its data in dir (an existing folder): an Error with the system's error text and
  // the place when the folder or what the web view keeps in it cannot be written.
  virtual std::expected<void, Error> data_folder_writable(const std::filesystem::path& dir) const = 0;
  // An Error when the web view cannot be made.
  virtual std::expected<void, Error> create_window(const WindowSetup& window, WebViewSetup view) = 0;
  // Runs work on a worker thread, never on the main thread.
  virtual void spawn(std::function<void()> work) = 0;
  // The start-up notification id the desktop started this process with (empty: none).
  virtual std::string startup_id() const = 0;
  // From any thread: brings the program's windows to the front for a start that the desktop made with startup_id
  // (empty: none), and ends that start's notification; then calls done on the main thread.
  virtual void present_windows(std::string startup_id, std::function<void()> done) = 0;
  // Runs the event loop on the main thread: on_ready first, then events until the last window is gone (result 0).
  // A panic inside a call-back stops the loop and is rethrown from here.
  virtual int run(std::function<void()> on_ready) = 0;
};

// How the program names itself to the platform: to a WebKitWebDriver session by its name, to the desktop by its
// application identifier (its windows' class and app id, which tie them to the desktop entry of that name).
struct ProgramIdentity {
  std::string name;
  std::string identifier;
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
};

}  // namespace qmd::shell

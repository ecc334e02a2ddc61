/*
 * Builds and runs the window shell. ShellBuilder collects plugins and the application's own
 * commands, tells the access authority the command names, and produces an Application whose state
 * lives on the heap. run starts the backend's event loop with create_windows as its start call.
 * Each window plan gets a data folder, a folder lock, checks that the folder is writable and has
 * room, and then a web view whose bridge messages reach handle_message. handle_message checks a
 * message, asks the authority for a decision, then runs an application command on the calling
 * thread behind a reply that answers only once, or runs a plugin command on a spawned thread.
 */
#include "shell/application.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "shell/disk_room.hpp"
#include "shell/display_text.hpp"
#include "shell/folder_lock.hpp"
#include "shell/opener.hpp"
#include "shell/panic.hpp"

namespace qmd::shell {
namespace {

// Static initialisers run on the process's main thread, so this records its identity.
const pthread_t MAIN_THREAD = ::pthread_self();

// The start page is a path inside the page's own assets; "index.html" is what the origin's root answers with.
std::string start_url(std::string_view origin, const std::string& page) {
  std::string url = std::string(origin) + "/";
  if (page != "index.html") url += page.starts_with('/') ? page.substr(1) : page;
  return url;
}

}  // namespace

DataFolder program_data_folder(const WindowBackend& backend, const ShellSetup& setup) {
  // The folder is the backend's user data root joined with the setup's folder name; any error from
  // making it ends the process through panic.
  auto folder = DataFolder::make(backend.user_data_root() / setup.data_folder_name);
  if (!folder) panic("Failed to setup app: " + folder.error().message);
  return std::move(*folder);
}

ShellBuilder& ShellBuilder::plugin(Plugin plugin) {
  // Removing the earlier plugin of the same name before appending keeps the names unique, so the
  // last registration wins and moves to the end of the plugin order.
  std::erase_if(plugins_, [&](const Plugin& known) { return known.name == plugin.name; });
  plugins_.push_back(std::move(plugin));
  return *this;
}

ShellBuilder& ShellBuilder::command(std::string name, AppCommand run) {
  // insert_or_assign makes a later binding of the same name replace the earlier one instead of
  // being ignored.
  commands_.insert_or_assign(std::move(name), std::move(run));
  return *this;
}

Application ShellBuilder::build(std::unique_ptr<WindowBackend> backend, ShellSetup setup, DataFolder data_folder) && {
  // MAIN_THREAD was recorded during static initialisation, so any other calling thread fails this
  // comparison.
  if (!::pthread_equal(::pthread_self(), MAIN_THREAD))
    panic("the event loop must be created on the main thread, the one that started the program");
  // The runtime is only queried here; create_window acts on the result after it has taken the
  // folder lock.
  bool runtime = backend->runtime_installed();
  std::vector<std::string> names;
  // The names are read before commands_ is moved below, and they come out in the map's sorted
  // order.
  for (const auto& [name, run] : commands_) names.push_back(name);
  // The authority is replaced by one that knows these names, so decide can tell application
  // commands apart from unknown keys.
  setup.authority = std::move(setup.authority).with_app_commands(std::move(names));
  return Application(std::move(backend), std::move(setup), std::move(data_folder), std::move(plugins_),
                     std::move(commands_), runtime);
}

// A fresh LaunchKey is generated for each Application; the same key goes into the bridge script
// and is checked by read_bridge_message, and folder_locks starts empty.
Application::Application(std::unique_ptr<WindowBackend> backend, ShellSetup setup, DataFolder data_folder,
                         std::vector<Plugin> plugins, std::map<std::string, AppCommand, std::less<>> commands,
                         bool runtime_installed)
    : state_(new State{std::move(backend),
                       std::move(setup),
                       std::move(data_folder),
                       std::move(plugins),
                       std::move(commands),
                       runtime_installed,
                       LaunchKey::generate(),
                       {}}) {}

int Application::run() {
  // The backend's exit status becomes run's return value.
  return state_->backend->run([this] { create_windows(); });
}

void Application::create_windows() {
  for (const WindowPlan& plan : state_->setup.windows) create_window(plan);
}

void Application::create_window(const WindowPlan& plan) {
  State& state = *state_;
  // A plan's own directory is created through DataFolder::make, while plans without one share a
  // copy of the program's folder.
  std::expected<DataFolder, Error> folder = plan.data_directory ? DataFolder::make(*plan.data_directory)
                                                                : std::expected<DataFolder, Error>(state.data_folder);
  if (!folder) panic("Failed to setup app: " + folder.error().message);
  const std::filesystem::path& data_dir = folder->path();
  auto lock = FolderLock::take(*folder, state.backend->user_runtime_root(), state.backend->startup_id());
  if (!lock) panic("Failed to setup app: " + lock.error().message);
  // Another copy runs on the folder and has brought its window to the front: this start is done.
  if (!*lock) std::exit(0);
  if (auto writable = state.backend->data_folder_writable(data_dir); !writable)
    panic("Failed to setup app: " + writable.error().message);
  // A full disk takes the web view's writes without a word to the page and then drops them.
  if (auto room = room_for(data_dir, 0); !room) panic("Failed to setup app: " + room.error().message);
  // The lock is kept in the state for the rest of the run, and held is used below to answer later
  // starts.
  FolderLock& held = state.folder_locks.emplace_back(std::move(**lock));

  // This check comes after the lock, so a second launch on a locked folder has already exited
  // before any missing-runtime dialog appears.
  if (!state.runtime_installed) {
    state.backend->show_missing_runtime_dialog();
    panic("Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed");
  }

  // All plugins' scripts are joined in registration order and go into a single world script.
  std::vector<std::string> plugin_scripts;
  for (const Plugin& plugin : state.plugins)
    plugin_scripts.insert(plugin_scripts.end(), plugin.scripts.begin(), plugin.scripts.end());

  WebViewSetup view;
  view.scheme = state.setup.scheme;
  view.origin = state.setup.origin;
  view.start_url = start_url(state.setup.origin, plan.start_page);
  view.data_dir = data_dir;
  view.developer_tools = plan.developer_tools;
  view.zoom_hotkeys = plan.zoom_hotkeys;
  view.shell_takes_file_drops = plan.shell_takes_file_drops;
  // The call-back holds a raw pointer to the asset table owned by the setup, so that table must
  // outlive the web view.
  view.answer_asset = [assets = state.setup.assets.get(), origin = state.setup.origin](
                          AssetRequest request, std::function<void(AssetResponse)> respond) {
    answer_asset_request(*assets, origin, request, respond);
  };
  view.page_failed_text = state.setup.page_failed_text;
  view.script_world = state.setup.bridge.script_world;
  view.message_handler = state.setup.bridge.message_handler;
  view.storage_restarted_event = state.setup.bridge.storage_restarted_event;
  // The world script embeds the launch key, so only messages that carry it get past
  // read_bridge_message.
  view.world_script = bridge_world_script(state.key, state.setup.bridge, plugin_scripts);
  view.on_message = [this, label = plan.label](BridgeMessage message, BridgeReply reply) {
    handle_message(label, std::move(message), std::move(reply));
  };
  // The URL is handed only to plugins named OPENER_PLUGIN, each on a spawned thread, and nothing
  // happens when none is registered.
  view.open_elsewhere = [&state](std::string url) {
    for (const Plugin& plugin : state.plugins)
      if (plugin.name == OPENER_PLUGIN)  // its answer goes nowhere, as for a link the opener's script hands over
        state.backend->spawn([&state, &plugin, url = std::move(url)] {
          plugin.run("open_url", {{"url", url}}, state.setup.authority);
        });
  };
  auto made = state.backend->create_window(plan.window, std::move(view));
  if (!made) panic("Failed to setup app: runtime error: failed to create webview: " + made.error().message);
  // Later starts on the same folder pass their startup id here, and the backend brings the windows
  // to the front.
  held.answer_later_starts([&state](std::string startup_id, std::function<void()> done) {
    state.backend->present_windows(std::move(startup_id), std::move(done));
  });
}

void Application::handle_message(std::string_view label, BridgeMessage message, BridgeReply reply) {
  State& state = *state_;
  // The message is checked against its page URI, the shell's origin and the launch key.
  BridgeRequest request = read_bridge_message(message.json, message.page_uri, state.setup.origin, state.key);
  if (std::holds_alternative<NotFromBridge>(request)) return;  // not from our bridge script: no answer at all
  if (auto* refusal = std::get_if<BridgeRefusal>(&request)) return reply(answer_error(std::move(refusal->text)));
  BridgeCall& call = std::get<BridgeCall>(request);
  // The window's label is used as both the window label and the web view label when grants are
  // matched.
  CommandDecision decision = state.setup.authority.decide(call.command, label, label, call.origin);
  if (auto* rejection = std::get_if<RejectCommand>(&decision)) return reply(answer_error(rejection->message));
  if (auto* app_command = std::get_if<RunAppCommand>(&decision)) {
    auto bound = state.commands.find(app_command->name);
    // Both an absent name and an empty std::function answer "not found".
    if (bound == state.commands.end() || !bound->second)
      return reply(answer_error("Command " + app_command->name + " not found"));
    // The application's commands choose their own threads (the secret store has one of its own). One that throws
    // here is refused with the exception's text, unless it has answered already; a panic stays a fatal failure.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    BridgeReply once = [answered, reply = std::move(reply)](BridgeAnswer answer) {
      if (!answered->exchange(true)) reply(std::move(answer));
    };
    try {
      // The command runs on this thread, so anything it throws before leaving is caught right
      // here.
      bound->second(call.payload, once);
    } catch (const PanicUnwind&) {
      throw;
    } catch (...) {
      // Going through once means a command that answered and then threw sends nothing more.
      once(answer_failure("Command " + app_command->name, std::current_exception()));
    }
    return;
  }
  // Refusals and application commands have already returned, so the only alternative left is a
  // plugin command.
  const auto& plugin_command = std::get<RunPluginCommand>(decision);
  const CommandHandler* handler = nullptr;
  for (const Plugin& plugin : state.plugins)
    if (plugin.name == plugin_command.plugin) handler = &plugin.run;
  // A missing plugin and an empty handler both answer "not found".
  if (handler == nullptr || !*handler) return reply(answer_error("Command " + plugin_command.command + " not found"));
  // Plugin commands may wait (starting a browser): never on the main thread.
  state.backend->spawn(
      [&state, handler, command = plugin_command.command, payload = std::move(call.payload), reply = std::move(reply)] {
        std::optional<BridgeAnswer> answer;
        try {
          answer = (*handler)(command, payload, state.setup.authority);
        } catch (...) {
          return reply(answer_failure("Command " + command, std::current_exception()));
        }
        reply(answer ? std::move(*answer) : answer_error("Command " + command + " not found"));
      });
}

}  // namespace qmd::shell

/*
 * Builds the Application that runs the web view windows and routes bridge messages. ShellBuilder
 * gathers plugins and the application's command handler, then build or build_on hands them, with a
 * backend, to an Application whose state lives on the heap. run lets the backend's event loop call
 * create_windows once it is ready. create_window prepares the data folder, checks the runtime and
 * fills a WebViewSetup whose call-backs lead back to handle_message and the opener plugin.
 * handle_message checks each message against the launch key and the access authority. It then
 * answers at once, hands off to the app command handler, or runs the plugin's handler on a worker
 * thread.
 */
#include "shell/shell_app.hpp"

#include <pthread.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "app/page_origin.hpp"
#include "shell/opener.hpp"

namespace qmd {
namespace {

// Static initialisers run on the process's main thread, so this records its identity.
const pthread_t MAIN_THREAD = ::pthread_self();

constexpr std::string_view MESSAGE_HANDLER = "quorvix_bridge";
constexpr std::string_view SCRIPT_WORLD = "quorvix-shell";

// Copies the settings field by field. Without an icon, icon_rgba stays empty and both icon
// dimensions stay 0.
WindowSetup window_spec(const WindowSettings& settings, const std::optional<WindowIcon>& icon) {
  WindowSetup setup;
  setup.title = settings.title;
  setup.inner_width = settings.width;
  setup.inner_height = settings.height;
  setup.min_width = settings.min_width;
  setup.min_height = settings.min_height;
  setup.max_width = settings.max_width;
  setup.max_height = settings.max_height;
  setup.resizable = settings.resizable;
  setup.visible = settings.visible;
  setup.decorations = settings.decorations;
  setup.maximized = settings.maximized;
  setup.fullscreen = settings.fullscreen;
  if (icon) {
    setup.icon_rgba = icon->rgba;
    setup.icon_width = icon->width;
    setup.icon_height = icon->height;
  }
  return setup;
}

// The start page is a path inside the page's own assets; "index.html" is what the origin's root answers with.
std::string start_url(const WindowSettings& settings) {
  // "index.html" gives the origin followed by "/", while "/app.html" and "app.html" both give the
  // origin followed by "/app.html".
  std::string url = std::string(PAGE_ORIGIN) + "/";
  if (settings.url != "index.html") url += settings.url.starts_with('/') ? settings.url.substr(1) : settings.url;
  return url;
}

// A function-local static, so that it exists before keep_process_arguments first uses it, whatever
// the order of initialisation.
std::vector<std::string>& argument_store() {
  static std::vector<std::string> arguments;
  return arguments;
}

}  // namespace

// Copies the strings, so they stay valid after main's argv; a later call replaces the earlier
// list.
void keep_process_arguments(int argc, char** argv) { argument_store().assign(argv, argv + argc); }
const std::vector<std::string>& process_arguments() { return argument_store(); }

// The value travels as JSON text with the success flag set; answer_error sends the plain text with
// the flag cleared.
BridgeAnswer answer_value(const nlohmann::json& value) { return {true, value.dump()}; }
BridgeAnswer answer_error(std::string text) { return {false, std::move(text)}; }

ShellBuilder ShellBuilder::with_defaults() { return ShellBuilder(); }

ShellBuilder& ShellBuilder::plugin(Plugin plugin) {
  // Removes any plugin with the same name before appending, so names stay unique and the
  // replacement moves to the end.
  std::erase_if(plugins_, [&](const Plugin& known) { return known.name == plugin.name; });
  plugins_.push_back(std::move(plugin));
  return *this;
}

ShellBuilder& ShellBuilder::app_commands(AppCommandHandler handler) {
  app_commands_ = std::move(handler);
  return *this;
}

Result<Application> ShellBuilder::build(AppContext context) && {
  std::unique_ptr<WindowBackend> backend;
  try {
    backend = make_platform_backend();
  } catch (const ShellError& error) {
    // The reason is written as a JSON string: the text a"b gives Setup { reason: "a\"b" }.
    return Error{"Setup { reason: " + nlohmann::json(error.text).dump() + " }"};
  }
  return std::move(*this).build_on(std::move(backend), std::move(context));
}

Result<Application> ShellBuilder::build_on(std::unique_ptr<WindowBackend> backend, AppContext context) && {
  // Compared against the thread recorded during static initialisation; any other thread panics.
  if (!::pthread_equal(::pthread_self(), MAIN_THREAD))
    panic("the event loop must be created on the main thread, the one that started the program");
  // Asked once here; create_window consults only the stored answer.
  bool runtime = backend->runtime_installed();
  return Application(std::move(backend), std::move(context), std::move(plugins_), std::move(app_commands_), runtime);
}

Application::Application(std::unique_ptr<WindowBackend> backend, AppContext context, std::vector<Plugin> plugins,
                         AppCommandHandler app_commands, bool runtime_installed)
    : state_(new State{std::move(backend), std::move(context), std::move(plugins), std::move(app_commands),
                       runtime_installed, LaunchKey::generate()}) {}

int Application::run() {
  // The backend calls create_windows once its loop is ready; run returns only when the loop ends.
  return state_->backend->run([this] { create_windows(); });
}

void Application::create_windows() {
  // Windows whose create flag is false are skipped.
  for (const WindowSettings& settings : state_->context.settings.app.windows)
    if (settings.create) create_window(settings);
}

void Application::create_window(const WindowSettings& settings) {
  State& state = *state_;
  // An explicit data_directory is used as given; otherwise the folder is user_data_root() joined
  // with the app identifier.
  std::filesystem::path data_dir = settings.data_directory
                                       ? std::filesystem::path(*settings.data_directory)
                                       : state.backend->user_data_root() / state.context.settings.identifier;
  std::error_code failure;
  std::filesystem::create_directories(data_dir, failure);
  if (failure) panic("Failed to setup app: " + failure.message());
  if (std::optional<std::string> fault = state.backend->data_folder_fault(data_dir))
    panic("Failed to setup app: " + *fault);

  // The missing-runtime dialog blocks until it is closed, and only then does the panic end setup.
  if (!state.runtime_installed) {
    state.backend->show_missing_runtime_dialog();
    panic("Failed to setup app: runtime error: Could not find the webview runtime, make sure it is installed");
  }

  // Every plugin's scripts are joined in registration order into the one bridge world script.
  std::vector<std::string> plugin_scripts;
  for (const Plugin& plugin : state.plugins)
    plugin_scripts.insert(plugin_scripts.end(), plugin.scripts.begin(), plugin.scripts.end());

  WebViewSetup view;
  view.scheme = PAGE_SCHEME;
  view.origin = PAGE_ORIGIN;
  view.start_url = start_url(settings);
  view.data_dir = data_dir;
  view.developer_tools = settings.devtools.value_or(false);
  view.zoom_hotkeys = settings.zoom_hotkeys_enabled;
  view.shell_takes_file_drops = settings.drag_drop_enabled;
  // A raw pointer to the asset table owned by the state, which outlives the windows it serves.
  const EmbeddedAssetTable* assets = state.context.assets.get();
  view.answer_asset = [assets](AssetRequest request, std::function<void(AssetResponse)> respond) {
    answer_asset_request(*assets, PAGE_ORIGIN, request, respond);
  };
  view.script_world = SCRIPT_WORLD;
  view.message_handler = MESSAGE_HANDLER;
  view.world_script = bridge_world_script(state.key, MESSAGE_HANDLER, plugin_scripts);
  // Captures the window's label, so that handle_message can judge each message for the window it
  // came from.
  view.on_message = [this, label = settings.label](BridgeMessage message, BridgeReply reply) {
    handle_message(label, std::move(message), std::move(reply));
  };
  // Each opener plugin receives the URL on a worker thread; its answer is dropped.
  view.open_elsewhere = [&state](std::string url) {
    for (const Plugin& plugin : state.plugins)
      if (plugin.name == OPENER_PLUGIN)  // its answer goes nowhere, as for a link the opener's script hands over
        state.backend->spawn([&state, &plugin, url = std::move(url)] {
          plugin.run("open_url", {{"url", url}}, state.context);
        });
  };
  try {
    state.backend->create_window(window_spec(settings, state.context.default_window_icon), std::move(view));
  } catch (const ShellError& error) {
    panic("Failed to setup app: runtime error: failed to create webview: " + error.text);
  }
}

void Application::handle_message(std::string_view label, BridgeMessage message, BridgeReply reply) {
  State& state = *state_;
  // The launch key is checked here; messages that fail it come back as NotFromBridge or
  // BridgeRefusal.
  BridgeRequest request = read_bridge_message(message.json, message.page_uri, state.key);
  if (std::holds_alternative<NotFromBridge>(request)) return;  // not from our bridge script: no answer at all
  if (auto* refusal = std::get_if<BridgeRefusal>(&request)) return reply(answer_error(std::move(refusal->text)));
  BridgeCall& call = std::get<BridgeCall>(request);
  // The label is passed both as window and as webview, since each window here has one web view
  // under the same label.
  CommandDecision decision = state.context.authority.decide(call.command, label, label, call.origin);
  if (auto* rejection = std::get_if<RejectCommand>(&decision)) return reply(answer_error(rejection->message));
  if (auto* app_command = std::get_if<RunAppCommand>(&decision)) {
    // Without an app command handler, app commands are answered as not found.
    if (!state.app_commands) return reply(answer_error("Command " + app_command->name + " not found"));
    // The application's commands choose their own threads (the secret store has one of its own).
    return state.app_commands(app_command->name, call.payload, std::move(reply));
  }
  const auto& plugin_command = std::get<RunPluginCommand>(decision);
  const CommandHandler* handler = nullptr;
  for (const Plugin& plugin : state.plugins)
    if (plugin.name == plugin_command.plugin) handler = &plugin.run;
  // An empty handler is treated like a missing plugin.
  if (handler == nullptr || !*handler) return reply(answer_error("Command " + plugin_command.command + " not found"));
  // Plugin commands may wait (starting a browser): never on the main thread.
  state.backend->spawn([&state, handler, command = plugin_command.command, payload = std::move(call.payload),
                        reply = std::move(reply)] {
    // A handler that returns nothing means the plugin does not know the command, and the answer
    // becomes "not found"; either way reply is called exactly once.
    std::optional<BridgeAnswer> answer = (*handler)(command, payload, state.context);
    reply(answer ? std::move(*answer) : answer_error("Command " + command + " not found"));
  });
}

}  // namespace qmd

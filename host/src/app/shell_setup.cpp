/*
 * Turns the application's context into what the window shell needs: one window plan for each
 * configured window marked for creation, the page's scheme and origin, the bridge's event and
 * handler names, and the assets and access authority moved out of the context. window_setup copies
 * one window's settings field by field and adds the default icon when there is one.
 * program_identity gives the platform the executable name, identifier and version numbers.
 */
#include "app/shell_setup.hpp"

#include "app/bridge_names.hpp"
#include "app/identity.hpp"
#include "app/page_origin.hpp"

namespace qmd::app {
namespace {

// Handed to the shell below as page_failed_text.
constexpr const char* PAGE_FAILED_TEXT =
    "The page of this window stopped working again right after it was started again, so the program has to close.\n\n"
    "The products saved in the local library are kept; edits that were not saved are lost.";

shell::WindowSetup window_setup(const WindowSettings& settings, const std::optional<WindowIcon>& icon) {
  shell::WindowSetup setup;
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
  // Without a default icon the icon fields keep WindowSetup's own defaults, so every window of a
  // start-up gets the same icon or none.
  if (icon) {
    setup.icon_rgba = icon->rgba;
    setup.icon_width = icon->width;
    setup.icon_height = icon->height;
  }
  return setup;
}

}  // namespace

// The context is taken by value so that its assets and authority can be moved into the setup
// instead of copied.
shell::ShellSetup shell_setup(AppContext context) {
  std::vector<shell::WindowPlan> windows;
  for (const WindowSettings& settings : context.settings.app.windows) {
    // Windows whose settings say not to create them get no plan at all.
    if (!settings.create) continue;
    // A data directory from the settings becomes a path, and its absence stays empty; developer
    // tools are off unless the settings turn them on.
    windows.push_back(shell::WindowPlan{
        .label = settings.label,
        .window = window_setup(settings, context.default_window_icon),
        .start_page = settings.url,
        .data_directory =
            settings.data_directory ? std::optional<std::filesystem::path>(*settings.data_directory) : std::nullopt,
        .developer_tools = settings.devtools.value_or(false),
        .zoom_hotkeys = settings.zoom_hotkeys_enabled,
        .shell_takes_file_drops = settings.drag_drop_enabled,
    });
  }
  // The data folder is named after the settings' identifier, not the APP_IDENTIFIER that
  // program_identity reports. The script world and message handler names are fixed here, while the
  // event names come from bridge_names.
  return shell::ShellSetup{
      .data_folder_name = context.settings.identifier,
      .scheme = std::string(PAGE_SCHEME),
      .origin = std::string(PAGE_ORIGIN),
      .windows = std::move(windows),
      .page_failed_text = PAGE_FAILED_TEXT,
      .bridge =
          shell::BridgeNames{
              .probe_event = std::string(BRIDGE_PROBE_EVENT),
              .request_event = std::string(BRIDGE_REQUEST_EVENT),
              .reply_event = std::string(BRIDGE_REPLY_EVENT),
              .storage_restarted_event = std::string(BRIDGE_STORAGE_RESTARTED_EVENT),
              .script_world = "quorvix-shell",
              .message_handler = "quorvix_bridge",
          },
      .assets = std::move(context.assets),
      .authority = std::move(context.authority),
  };
}

// Name, identifier and version come from compile-time constants, not from the settings.
shell::ProgramIdentity program_identity() {
  return {.name = std::string(APP_EXECUTABLE_NAME),
          .identifier = std::string(APP_IDENTIFIER),
          .major = APP_VERSION_MAJOR,
          .minor = APP_VERSION_MINOR,
          .patch = APP_VERSION_PATCH};
}

}  // namespace qmd::app

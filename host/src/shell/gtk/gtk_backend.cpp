#include "shell/gtk/gtk_backend.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "shell/display_text.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/panic.hpp"

namespace qmd::gtk {
namespace {

using shell::Error;

constexpr const char* MISSING_RUNTIME_TEXT =
    "Could not find the WebKitGTK runtime.\n\n"
    "Make sure it is installed (on Debian: apt install libwebkit2gtk-4.1-0) or download it from "
    "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
    "You may have it installed in another location, but it is not available where this program looks for it.\n";

// A GL driver that has not told its renderer by then is taken for none at all.
constexpr std::chrono::milliseconds GL_PROBE_TIME_LIMIT{2000};

// The folders of its data folder that the web view writes while the page runs: the page's local storage.
constexpr const char* WEB_VIEW_DATA_FOLDERS[] = {"localstorage"};

// The system's text for code, and the place it is about.
std::unexpected<Error> system_fault(int code, const std::filesystem::path& place) {
  return std::unexpected(Error{std::string(std::strerror(code)) + ": " + shell::path_text(place)});
}

// Creates and removes a file of its own in folder.
std::expected<void, Error> folder_writable(const std::filesystem::path& folder) {
  std::filesystem::path probe = folder / (".qmd-write-check-" + std::to_string(::getpid()));
  int file = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file < 0) return system_fault(errno, folder);
  ::close(file);
  if (::unlink(probe.c_str()) != 0) return system_fault(errno, probe);
  return {};
}

// The files already in folder must open for writing too (one the user cannot write, or an immutable one, would not).
std::expected<void, Error> files_writable(const std::filesystem::path& folder) {
  std::error_code failure;
  for (const auto& entry : std::filesystem::directory_iterator(folder, failure)) {
    if (!entry.is_regular_file(failure)) continue;
    int file = ::open(entry.path().c_str(), O_WRONLY | O_CLOEXEC);
    if (file < 0) return system_fault(errno, entry.path());
    ::close(file);
  }
  return {};
}

// WebKit keeps the paths of its folders as Unicode text. A path that is not text in the file-name encoding becomes an
// empty one there, and WebKit then makes its folders (its cache, its salts) in the working folder, beside every
// other program's. Such a folder is named to WebKit through a descriptor of this process held open on it: its link
// under /proc is plain text, and the web view's processes, our children, reach the folder through it.
std::expected<WebKitFolder, Error> webkit_folder(const std::filesystem::path& dir) {
  const bool utf8_names = g_get_filename_charsets(nullptr) != FALSE;
  if (utf8_names && g_utf8_validate(dir.c_str(), -1, nullptr)) return WebKitFolder{dir.string(), nullptr};
  const int opened = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) return system_fault(errno, dir);
  auto held = shell::shared_descriptor(opened);
  return WebKitFolder{"/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(opened), std::move(held)};
}

// The text of a log record's field: GLib passes strings with a length of -1.
std::string field_text(const GLogField& field) {
  const auto* text = static_cast<const char*>(field.value);
  return field.length < 0 ? std::string(text) : std::string(text, static_cast<std::size_t>(field.length));
}

// The levels fatal in every domain: GLib's error level, and those that G_DEBUG adds (fatal-warnings,
// fatal-criticals). GLib's own writer ends the process on them; a record of the older g_log() call comes to a writer
// with its fatal flag taken off, and GLib then ends the process with SIGTRAP and not a word.
std::atomic<int> always_fatal{G_LOG_LEVEL_ERROR};

// The toolkit's own log records are not ours to show: nothing of them reaches standard error, but for a fatal one,
// after which GLib would end the process. That one is the program's fatal failure and gets its report, with the
// record's text.
GLogWriterOutput write_log(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if ((level & (always_fatal.load() | G_LOG_FLAG_FATAL)) == 0) return G_LOG_WRITER_HANDLED;
  std::string domain;
  std::string message;
  for (const GLogField& field : std::span(fields, count)) {
    if (std::strcmp(field.key, "MESSAGE") == 0) message = field_text(field);
    if (std::strcmp(field.key, "GLIB_DOMAIN") == 0) domain = field_text(field);
  }
  shell::fatal_exit(domain.empty() ? message : domain + ": " + message);
}

}  // namespace

void show_error_dialog(GtkWindow* parent, const char* markup) {
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, nullptr);
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_message_dialog_set_markup(GTK_MESSAGE_DIALOG(dialog), markup);
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

GtkBackend::GtkBackend(const shell::ProgramIdentity& identity, const std::vector<std::string>& arguments,
                       PaintingChoice painting)
    : automation_(requested_automation(identity, arguments)), painting_(std::move(painting)) {}

bool GtkBackend::runtime_installed() const {
  std::filesystem::path dir = webkit_helper_dir();
  for (const char* helper : {"WebKitWebProcess", "WebKitNetworkProcess"})
    if (::access((dir / helper).c_str(), X_OK) != 0) return false;
  return true;
}

void GtkBackend::show_missing_runtime_dialog() { show_error_dialog(nullptr, MISSING_RUNTIME_TEXT); }

std::filesystem::path GtkBackend::user_data_root() const { return g_get_user_data_dir(); }
// XDG_RUNTIME_DIR; without one, the toolkit's stand-in, the user's cache folder.
std::filesystem::path GtkBackend::user_runtime_root() const { return g_get_user_runtime_dir(); }

// The web view drops writes it cannot make without a word to the page, so they are tried here, before it starts.
std::expected<void, Error> GtkBackend::data_folder_writable(const std::filesystem::path& dir) const {
  if (auto writable = folder_writable(dir); !writable) return writable;
  for (const char* name : WEB_VIEW_DATA_FOLDERS) {
    std::filesystem::path folder = dir / name;
    std::error_code failure;
    if (!std::filesystem::exists(std::filesystem::symlink_status(folder, failure))) continue;  // made when needed
    if (auto writable = folder_writable(folder); !writable) return writable;
    if (auto writable = files_writable(folder); !writable) return writable;
  }
  return {};
}

std::expected<WebKitWebContext*, Error> GtkBackend::context_for(ViewState& state) {
  const shell::WebViewSetup& setup = state.setup;
  if (auto known = contexts_.find(setup.data_dir); known != contexts_.end()) return known->second.context.get();
  auto folder = webkit_folder(setup.data_dir);
  if (!folder) return std::unexpected(folder.error());
  const std::string cache = folder->path + "/cache";
  GObjectHandle<WebKitWebsiteDataManager> data_manager(
      glib::adopt, webkit_website_data_manager_new("base-data-directory", folder->path.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr));
  GObjectHandle<WebKitWebContext> context(glib::adopt,
                                          webkit_web_context_new_with_website_data_manager(data_manager.get()));
  serve_scheme(context.get(), state);
  if (automation_) automation_->allow(context.get());
  return contexts_.emplace(setup.data_dir, Context{std::move(*folder), std::move(context)}).first->second.context.get();
}

std::expected<void, Error> GtkBackend::create_window(const shell::WindowSetup& window_setup,
                                                     shell::WebViewSetup view_setup) {
  auto& state = *views_.emplace_back(std::make_unique<ViewState>());
  state.setup = std::move(view_setup);
  auto context = context_for(state);
  if (!context) return std::unexpected(context.error());
  auto content = bridge_content(state);
  if (!content) return std::unexpected(content.error());
  GtkWidget* window =
      make_window(state, window_setup, *context, content->get(), automation_ != nullptr, painting_.painting());
  state.window = window;
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_widget_destroyed), &state.window);
  ++open_windows_;
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), this);
  if (automation_) automation_->drive(state.view);
  watch_network_process(state);
  webkit_web_view_load_uri(state.view, state.setup.start_url.c_str());
  if (window_setup.visible) gtk_widget_show_all(window);
  return {};
}

void GtkBackend::on_window_destroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (--self->open_windows_ == 0) gtk_main_quit();
}

void GtkBackend::spawn(std::function<void()> work) { run_on_worker(std::move(work)); }

int GtkBackend::run(std::function<void()> on_ready) {
  on_ready_ = std::move(on_ready);
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<GtkBackend*>(data);
        guarded([self] { self->on_ready_(); });
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  gtk_main();
  if (std::exception_ptr panic = take_held_panic()) std::rethrow_exception(panic);
  return 0;
}

std::expected<std::unique_ptr<shell::WindowBackend>, Error> make_backend(const shell::ProgramIdentity& identity,
                                                                         const std::vector<std::string>& arguments) {
  // GLib has no call that only reads the mask: it is set and put back.
  const GLogLevelFlags fatal = g_log_set_always_fatal(G_LOG_LEVEL_ERROR);
  g_log_set_always_fatal(fatal);
  always_fatal = fatal | G_LOG_LEVEL_ERROR;
  g_log_set_writer_func(write_log, nullptr, nullptr);
  // The window's X11 class and Wayland app id come from these: the desktop finds its entry and icon by them.
  g_set_prgname(identity.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr))
    return std::unexpected(Error{"GTK could not be initialised: no display could be opened"});
  gdk_set_program_class(identity.identifier.c_str());
  watch_display();
  // Once GTK holds its connection to the display, so that the driver's is never set up beside it, and while the
  // process has no other thread yet: GTK starts none of its own before its main loop runs.
  PaintingChoice painting(painting_override(std::getenv(PAINTING_OVERRIDE_VARIABLE)), GL_PROBE_TIME_LIMIT);
  return std::make_unique<GtkBackend>(identity, arguments, std::move(painting));
}

}  // namespace qmd::gtk

// The build made for tests only.

#include <cstdlib>
#include <string>
#include <utility>

#include "glib/handle.hpp"
#include "shell/gtk/automation.hpp"

namespace qmd::gtk {
namespace {

class DriverAutomation final : public Automation {
 public:
  explicit DriverAutomation(shell::ProgramIdentity identity) : identity_(std::move(identity)) {}

  void allow(WebKitWebContext* context) override {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_session), this);
  }

  void drive(WebKitWebView* view) override { driven_view_ = awaiting_ = view; }

 private:
  static void on_session(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<DriverAutomation*>(data);
    // Each session (a later one, too, after its page ended) drives window main's view.
    if (self->driven_view_ != nullptr) self->awaiting_ = self->driven_view_;
    glib::GHandle<WebKitApplicationInfo, webkit_application_info_unref> info(glib::adopt,
                                                                             webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->identity_.name.c_str());
    webkit_application_info_set_version(info.get(), self->identity_.major, self->identity_.minor,
                                        self->identity_.patch);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(
        session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
          // The driven window is window `main` itself, made at start-up; a session gets it once.
          return static_cast<WebKitWebView*>(std::exchange(static_cast<DriverAutomation*>(data)->awaiting_, nullptr));
        }),
        self);
  }

  shell::ProgramIdentity identity_;
  WebKitWebView* driven_view_ = nullptr;  // window main's view
  WebKitWebView* awaiting_ = nullptr;
};

}  // namespace

std::unique_ptr<Automation> requested_automation(const shell::ProgramIdentity& identity,
                                                 const std::vector<std::string>& arguments) {
  // WebKitWebDriver starts the program with this argument and drives its window.
  for (const std::string& argument : arguments)
    if (argument == "--automation") return std::make_unique<DriverAutomation>(identity);
  return nullptr;
}

std::filesystem::path webkit_helper_dir() {
  // Lets the missing-runtime path be exercised on a machine that has the runtime.
  if (const char* dir = std::getenv("QMD_TEST_WEBKIT_HELPER_DIR")) return dir;
  return QMD_WEBKIT_HELPER_DIR;
}

}  // namespace qmd::gtk

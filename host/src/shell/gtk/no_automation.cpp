// The product's build: no automation, and the web view's runtime where this machine's WebKitGTK was installed.

#include "shell/gtk/automation.hpp"

namespace qmd::gtk {

std::unique_ptr<Automation> requested_automation(const shell::ProgramIdentity&, const std::vector<std::string>&) {
  return nullptr;
}

std::filesystem::path webkit_helper_dir() { return QMD_WEBKIT_HELPER_DIR; }

}  // namespace qmd::gtk

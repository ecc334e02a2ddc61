#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/window_shell.hpp"

namespace qmd::gtk {

// What only the build made for tests does: WebKitWebDriver drives its window, and a test may move the place where
// the web view's runtime is looked for (automation.cpp). The product links no_automation.cpp instead.
class Automation {
 public:
  virtual ~Automation() = default;
  // Lets the driver's sessions reach the views of context.
  virtual void allow(WebKitWebContext* context) = 0;
  // The view that each session drives: window main's, made at start-up.
  virtual void drive(WebKitWebView* view) = 0;
};

// The automation that the process was started for (the driver passes --automation among arguments), else nothing.
std::unique_ptr<Automation> requested_automation(const shell::ProgramIdentity& identity,
                                                 const std::vector<std::string>& arguments);

// Where the web view's helper processes live.
std::filesystem::path webkit_helper_dir();

}  // namespace qmd::gtk

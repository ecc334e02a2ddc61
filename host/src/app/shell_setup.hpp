#pragma once

#include "app/context.hpp"
#include "shell/application.hpp"

namespace qmd::app {

// What the window shell serves for this application, taken from the context: the windows made at start-up, the
// page's origin and scheme, the asset table and the access authority.
shell::ShellSetup shell_setup(AppContext context);

// How the program names itself to the platform.
shell::ProgramIdentity program_identity();

}  // namespace qmd::app

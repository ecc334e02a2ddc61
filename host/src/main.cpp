#include "lib.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"
#include "shell/window_shell.hpp"

int main(int argc, char** argv) {
  qmd::shell::install_process_guards();
  qmd::shell::keep_process_arguments(argc, argv);
  return qmd::shell::exit_status_of([] { qmd::run(); });
}

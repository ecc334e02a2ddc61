/*
 * Installs the process guards before anything else, then returns whatever exit_status_of gives for
 * run.
 */
#include "lib.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"

int main(int argc, char** argv) {
  qmd::shell::install_process_guards();
  return qmd::shell::exit_status_of([&] { qmd::run({argv, argv + argc}); });
}

#include "lib.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"
#include "shell/window_shell.hpp"

namespace quorvix_merchant_desktop {

void main() { quorvix_merchant_desktop_lib::run(); }

}  // namespace quorvix_merchant_desktop

int main(int argc, char** argv) {
  qmd::install_process_guards();
  qmd::keep_process_arguments(argc, argv);
  return qmd::exit_status_of([] { quorvix_merchant_desktop::main(); });
}

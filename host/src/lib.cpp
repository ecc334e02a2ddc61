/*
 * Starts the program. run registers the opener plugin and the token commands, builds the
 * application context on a separate start-up thread, creates the GTK backend, derives the shell
 * setup and data folder, and adds the storage commands for that folder. It then builds the
 * application and exits with its status. The storage commands need the data folder, which needs
 * both the backend and the setup, so they are added last.
 */
#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "app/embedded_assets.hpp"
#include "app/identity.hpp"
#include "app/secret_store.hpp"
#include "app/shell_setup.hpp"
#include "app/storage_commands.hpp"
#include "app/token_commands.hpp"
#include "shell/application.hpp"
#include "shell/gtk/backend.hpp"
#include "shell/gtk/default_handler.hpp"
#include "shell/opener.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"

namespace qmd {
namespace {

// Shared by the calling thread and the start-up thread; context stays empty unless build returns
// normally.
struct StartupJob {
  shell::EmbeddedAssetTable table;
  ContextBuilder build;
  std::optional<app::AppContext> context;
};

// Only the emplace matters to the caller: the status that exit_status_of gives is dropped, and an
// empty context afterwards means build did not finish.
void* startup_thread(void* data) {
  auto* job = static_cast<StartupJob*>(data);
  shell::guard_current_thread_stack();
  shell::set_current_thread_name(std::string(CONTEXT_THREAD_NAME));
  shell::exit_status_of([job] { job->context.emplace(job->build(std::move(job->table))); });
  return nullptr;
}

// The system's text for an error, with its number and symbolic name: "Resource temporarily unavailable (11, EAGAIN)".
std::string os_error(int code) {
  // strerrorname_np is a glibc extension that returns null for a code it does not know, and then
  // the name part is left out.
  const char* name = ::strerrorname_np(code);
  return std::string(std::strerror(code)) + " (" + std::to_string(code) +
         (name != nullptr ? ", " + std::string(name) : "") + ")";
}

}  // namespace

app::AppContext build_context_on_startup_thread(shell::EmbeddedAssetTable table, ContextBuilder build,
                                                std::size_t stack_size) {
  // The job lives on this function's stack and the thread is joined below before the job goes out
  // of scope, so the pointer handed to the thread stays valid for the thread's whole run.
  StartupJob job{std::move(table), build, std::nullopt};
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  int failure = ::pthread_create(&thread, &attributes, startup_thread, &job);
  ::pthread_attr_destroy(&attributes);
  // pthread_create returns the error number instead of setting errno. stack_size >> 20 gives whole
  // MiB: 8388608 >> 20 = 8.
  if (failure != 0)
    shell::panic("unable to create thread with " + std::to_string(stack_size >> 20) +
                 "MiB stack: " + os_error(failure));
  ::pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("error: the generated application context panicked while it was being created\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

void run(std::vector<std::string> arguments) {
  shell::ShellBuilder builder;
  builder.plugin(shell::opener_plugin(/*link_handling=*/true, gtk::launch_default_handler));
  // The token commands need neither the context nor the data folder, so they are registered before
  // either exists; all three share one system store.
  for (auto& [name, command] : app::token_commands(app::make_system_secret_store()))
    builder.command(name, std::move(command));
  app::AppContext context = build_context_on_startup_thread(app::embedded_asset_table());
  auto backend = gtk::make_backend(app::program_identity(), arguments);
  // A backend failure panics with its message quoted as a JSON string inside a "Setup { reason:
  // ... }" text.
  if (!backend) {
    shell::panic("error while running " + std::string(app::APP_PRODUCT_NAME) +
                 ": Setup { reason: " + nlohmann::json(backend.error().message).dump() + " }");
  }
  shell::ShellSetup setup = app::shell_setup(std::move(context));
  shell::DataFolder data_folder = shell::program_data_folder(**backend, setup);
  for (auto& [name, command] : app::storage_commands(data_folder)) builder.command(name, std::move(command));
  shell::Application application =
      std::move(builder).build(std::move(*backend), std::move(setup), std::move(data_folder));
  std::exit(application.run());
}

}  // namespace qmd

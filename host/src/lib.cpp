#include "lib.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "shell/embedded_assets.hpp"
#include "shell/opener.hpp"
#include "shell/panic.hpp"
#include "shell/process_guards.hpp"
#include "shell/secret_store.hpp"
#include "shell/shell_app.hpp"

namespace quorvix_merchant_desktop_lib {
namespace {

struct StartupJob {
  qmd::EmbeddedAssetTable table;
  ContextBuilder build;
  std::optional<qmd::AppContext> context;
};

void* startup_thread(void* data) {
  auto* job = static_cast<StartupJob*>(data);
  qmd::guard_current_thread_stack();
  qmd::set_current_thread_name(std::string(CONTEXT_THREAD_NAME));
  qmd::exit_status_of([job] { job->context.emplace(job->build(std::move(job->table))); });
  return nullptr;
}

// The system error as its code, kind and message.
std::string os_error(int code) {
  const char* kind = ::strerrorname_np(code);
  return "Os { code: " + std::to_string(code) + ", kind: " + (kind != nullptr ? kind : "Uncategorized") +
         ", message: \"" + std::strerror(code) + "\" }";
}

}  // namespace

qmd::AppContext build_context_on_startup_thread(qmd::EmbeddedAssetTable table, ContextBuilder build,
                                                std::size_t stack_size) {
  StartupJob job{std::move(table), build, std::nullopt};
  pthread_attr_t attributes;
  ::pthread_attr_init(&attributes);
  ::pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread;
  int failure = ::pthread_create(&thread, &attributes, startup_thread, &job);
  ::pthread_attr_destroy(&attributes);
  if (failure != 0)
    qmd::panic("unable to create thread with " + std::to_string(stack_size >> 20) + "MiB stack: " + os_error(failure));
  ::pthread_join(thread, nullptr);
  if (!job.context) {
    std::fputs("error: the generated application context panicked while it was being created\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}

void run() {
  auto builder = qmd::ShellBuilder::with_defaults();
  builder.plugin(qmd::opener_plugin(/*link_handling=*/true));
  builder.app_commands(qmd::secret_store_commands(qmd::make_system_secret_store()));
  qmd::AppContext context = build_context_on_startup_thread(qmd::embedded_asset_table());
  qmd::Result<qmd::Application> application = std::move(builder).build(std::move(context));
  if (auto* error = std::get_if<qmd::Error>(&application))
    qmd::panic("error while running Quorvix Merchant Desktop: " + error->debug_description);
  std::exit(std::get<qmd::Application>(application).run());
}

}  // namespace quorvix_merchant_desktop_lib

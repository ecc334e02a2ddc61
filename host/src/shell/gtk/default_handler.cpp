/*
 * Hands a URL to GIO's default-handler launch without a launch context, turning its GError into an
 * Error.
 */
#include "shell/gtk/default_handler.hpp"

#include <gio/gio.h>

#include "glib/handle.hpp"

namespace qmd::gtk {

std::expected<void, shell::Error> launch_default_handler(const std::string& url) {
  glib::GErrorHandle error;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return {};
  // When the call fails without setting a GError, a fixed text is used instead.
  return std::unexpected(shell::Error{error ? error->message : "the default handler could not be started"});
}

}  // namespace qmd::gtk

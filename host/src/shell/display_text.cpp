/*
 * Turns paths and raw bytes into displayable UTF-8 through GLib, copying each result into a
 * std::string.
 */
#include "shell/display_text.hpp"

#include <glib.h>

namespace qmd::shell {
namespace {

// Takes ownership of text from GLib: copies it, then frees it with g_free.
std::string taken(gchar* text) {
  std::string copy(text);
  g_free(text);
  return copy;
}

}  // namespace

std::string path_text(const std::filesystem::path& path) { return taken(g_filename_display_name(path.c_str())); }

std::string valid_text(std::string_view bytes) {
  return taken(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
}

}  // namespace qmd::shell

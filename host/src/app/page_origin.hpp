#pragma once

#include <string_view>

namespace qmd::app {

// The page's fixed origin. Local storage belongs to it, so it must never change between runs; the desktop
// host registers the scheme with the web view as secure and CORS-enabled.
inline constexpr std::string_view PAGE_SCHEME = "quorvix";
inline constexpr std::string_view PAGE_HOST = "localhost";
inline constexpr std::string_view PAGE_ORIGIN = "quorvix://localhost";

}  // namespace qmd::app

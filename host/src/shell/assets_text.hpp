#pragma once

#include <string>
#include <string_view>

namespace qmd::shell {

// "%" and two hex digits (either case) become that byte; any other "%" and "+" stay as they are.
std::string percent_decode(std::string_view text);

// The bytes read as UTF-8, each invalid sequence (its longest valid prefix) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace qmd::shell

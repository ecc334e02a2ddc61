#pragma once

#include <string>

namespace qmd::shell {

// What went wrong in a fallible step: a debug description, or for a refusal the text its asker is told.
struct Error {
  std::string message;
};

}  // namespace qmd::shell

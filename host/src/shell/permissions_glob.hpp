#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "shell/error.hpp"

namespace qmd::shell {

// A case-sensitive glob: "*" matches any run of characters ("/" included), "?" any one character,
// "[abc]", "[a-z]" and "[!abc]" one character of (or not of) a set. Matching covers the whole text.
class Glob {
 public:
  static std::expected<Glob, Error> parse(std::string_view pattern);

  bool matches(std::string_view text) const;
  const std::string& pattern() const { return pattern_; }

 private:
  explicit Glob(std::string pattern) : pattern_(std::move(pattern)) {}
  std::string pattern_;
};

}  // namespace qmd::shell

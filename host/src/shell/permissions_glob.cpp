/*
 * Glob::parse checks only that every "[" has a closing "]" and keeps the text as it is. matching
 * walks the pattern and the text together, and on a mismatch it retries from the last "*", which
 * then takes one more character. Character classes are split out again on each match.
 */
#include "shell/permissions_glob.hpp"

namespace qmd::shell {
namespace {

// Where the character class starting at pattern[open] ("[") ends (its "]"), or npos when it is not closed.
std::size_t class_end(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (i < pattern.size() && pattern[i] == '!') ++i;
  // For example, in "[]a]" or "[!]a]" the first "]" is a member, and the class ends at the later
  // one.
  if (i < pattern.size() && pattern[i] == ']') ++i;  // a leading "]" is a member
  const std::size_t close = pattern.find(']', i);
  return close;
}

// A range such as "a-z" compares char values. A "-" at the start or end of the set is taken as
// itself. For example, with set "!a-c" and 'b', found is true, so the result is false.
bool class_matches(std::string_view set, char c) {
  bool negated = false;
  if (!set.empty() && set.front() == '!') {
    negated = true;
    set.remove_prefix(1);
  }
  bool found = false;
  for (std::size_t i = 0; i < set.size(); ++i) {
    if (i + 2 < set.size() && set[i + 1] == '-') {
      found = found || (c >= set[i] && c <= set[i + 2]);
      i += 2;
    } else {
      found = found || c == set[i];
    }
  }
  return found != negated;
}

bool matches_from(std::string_view pattern, std::string_view text) {
  // Backtracking only to the last "*" keeps this linear in practice and never recursive.
  std::size_t p = 0, t = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        star_p = p++;
        star_t = t;
        continue;
      }
      if (c == '?') {
        ++p;
        ++t;
        continue;
      }
      if (c == '[') {
        // close is never npos here, because parse rejected every unclosed class.
        const std::size_t close = class_end(pattern, p);
        if (class_matches(pattern.substr(p + 1, close - p - 1), text[t])) {
          p = close + 1;
          ++t;
          continue;
        }
      } else if (c == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    // For example, with pattern "a*b" and text "axb", 'x' fails against 'b', so the "*" takes 'x'
    // and 'b' then matches.
    p = star_p + 1;
    t = ++star_t;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::expected<Glob, Error> Glob::parse(std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '[') continue;
    const std::size_t close = class_end(pattern, i);
    if (close == std::string_view::npos) {
      return std::unexpected(Error{"PatternError { pos: " + std::to_string(i) + ", msg: \"invalid range pattern\" }"});
    }
    // Jumping to the close means a "[" inside a class is not read as a new class.
    i = close;
  }
  return Glob(std::string(pattern));
}

bool Glob::matches(std::string_view text) const { return matches_from(pattern_, text); }

}  // namespace qmd::shell

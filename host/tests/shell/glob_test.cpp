/*
 * Checks the permission glob: parse gives no value for a pattern with an unclosed bracket, and
 * matches compares the whole text case-sensitively, with * for any run (slashes included), ? for
 * one character, and bracket sets, ranges and ! negation.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/permissions_glob.hpp"

namespace {

TEST(Globs, MatchTheWholeTextCaseSensitively) {
  struct Case {
    std::string pattern;
    std::string text;
    bool matches;
  };
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "a/b/c", true},
      {"https://*", "https://a/b", true},
      {"https://*", "http://a", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"?ain", "main", true},
      {"[mn]ain", "nain", true},
      {"[!m]ain", "main", false},
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
      {"**", "x", true},
  };
  for (const Case& c : cases) {
    const auto glob = qmd::shell::Glob::parse(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob.value().matches(c.text), c.matches) << c.pattern << " ~ " << c.text;
  }
  // A bracket left open makes parse fail, even when it holds only the ! of a negation.
  for (const std::string bad : {"[main", "a[", "[!"}) {
    EXPECT_FALSE(qmd::shell::Glob::parse(bad).has_value()) << bad;
  }
}

}  // namespace

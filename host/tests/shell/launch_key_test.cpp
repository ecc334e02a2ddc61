/*
 * Checks that generate gives 32 lowercase hex digits, that two calls differ, and that matches
 * accepts only the exact text, not a longer or empty one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/bridge.hpp"

namespace {

TEST(LaunchKey, IsSixteenFreshRandomBytesComparedWhole) {
  qmd::shell::LaunchKey one = qmd::shell::LaunchKey::generate();
  qmd::shell::LaunchKey two = qmd::shell::LaunchKey::generate();
  EXPECT_THAT(one.text(), testing::MatchesRegex("[0-9a-f]{32}"));
  EXPECT_NE(one.text(), two.text());
  EXPECT_TRUE(one.matches(one.text()));
  EXPECT_FALSE(one.matches(two.text()));
  EXPECT_FALSE(one.matches(one.text() + "0"));
  EXPECT_FALSE(one.matches(""));
}

}  // namespace

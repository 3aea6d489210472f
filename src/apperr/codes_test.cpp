/*
 * Checks the code list for spelling, duplicates, membership and the screen-only subset. Several
 * tests loop over All(), so they cover only constants entered there. The spelling checker has its
 * own test, because one that accepted too much would let bad codes pass unnoticed.
 */
#include "apperr/codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace larkspire::apperr::codes {
namespace {

// [a-z]+(_[a-z]+)*
bool IsSnakeCase(std::string_view s) {
  // True while the current word has a letter. In "git__locked" the second underscore finds it
  // false and fails; "git_" and "" end with it false.
  bool word_open = false;
  for (char c : s) {
    if (c >= 'a' && c <= 'z') {
      word_open = true;
    } else if (c == '_' && word_open) {
      word_open = false;
    } else {
      return false;
    }
  }
  return word_open;
}

TEST(ApperrCodesTest, SnakeCaseCheckerRejectsMalformed) {
  for (const char* bad : {"", "_git", "git_", "git__locked", "Git", "git2", "git-locked"}) {
    EXPECT_FALSE(IsSnakeCase(bad)) << '"' << bad << '"';
  }
  EXPECT_TRUE(IsSnakeCase("git_locked"));
}

TEST(ApperrCodesTest, EveryCodeIsSnakeCase) {
  for (const Code& code : All()) EXPECT_TRUE(IsSnakeCase(code)) << code;
}

TEST(ApperrCodesTest, NoDuplicates) {
  std::set<Code> seen;
  for (const Code& code : All()) EXPECT_TRUE(seen.insert(code).second) << code;
}

TEST(ApperrCodesTest, KnownAcceptsExactlyTheSet) {
  for (const Code& code : All()) EXPECT_TRUE(Known(code)) << code;
  // Near misses: a prefix, wrong case and a trailing blank would pass under looser matching.
  for (const char* code : {"git_lock", "", "GIT_LOCKED", "git_locked ", "unknown"}) {
    EXPECT_FALSE(Known(code)) << '"' << code << '"';
  }
}

TEST(ApperrCodesTest, NamesMatchValues) {
  // Literals pin the values, so changing a constant's string fails here.
  const std::pair<const Code&, const char*> cases[] = {
      {Validation, "validation"},
      {IO, "io"},
      {GitNotRepo, "git_not_repo"},
      {RewriteMissing, "rewrite_missing"},
      {GitLFSLocked, "git_lfs_locked"},
      {PushPreflightRef, "push_preflight_ref"},
      {AIProtocol, "ai_protocol"},
      {MCPPort, "mcp_port"},
      {ForgeReviewBodyTooLong, "forge_review_body_too_long"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(code, want);
}

TEST(ApperrCodesTest, ScreenOnlyCodes) {
  const std::set<std::string> screen_only{"update", "ai_denied", "git_bisect"};
  for (const std::string& code : screen_only) EXPECT_TRUE(Known(code)) << code;
  // Equality checks both directions: a code wrongly reported as screen-only fails as well as a
  // missed one.
  for (const Code& code : All()) EXPECT_EQ(ScreenOnly(code), screen_only.contains(code)) << code;
  EXPECT_FALSE(ScreenOnly("git_bisect_busy"));
  EXPECT_FALSE(ScreenOnly(""));
}

}  // namespace
}  // namespace larkspire::apperr::codes

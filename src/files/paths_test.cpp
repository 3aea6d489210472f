/*
 * Runs CheckRel over a table of accepted and refused paths, and IsImagePath over names with and
 * without a known extension. Both work on text alone, so no file is created.
 */
#include "files/paths.h"

#include <gtest/gtest.h>

#include "files/files_fixture.h"
#include "files/root.h"
#include "testing/matchers.h"

namespace larkspire::files {
namespace {

using ::larkspire::testing::IsOkAndHolds;

TEST(CheckRel, CleansOrRefusesByText) {
  struct Case {
    std::string rel;
    std::string clean;
    // Null marks a path that must be accepted and come back as clean.
    base::Err fails;
  } cases[] = {
      {"", "", nullptr},
      {".", "", nullptr},
      {"./", "", nullptr},
      {"./a//b/", "a/b", nullptr},
      {"a/../b", "b", nullptr},
      {" blank ", " blank ", nullptr},
      {"../x", "", Outside},
      {"..", "", Outside},
      {"/etc", "", Outside},
      {"a/../../x", "", Outside},
      {"src/.GIT/config", "", InsideGit},
      {".Git", "", InsideGit},
      {"a/../.git", "", InsideGit},
      {".gitignore", ".gitignore", nullptr},
      {std::string("a\0b", 3), "", InvalidPath},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rel);
    auto got = CheckRel(c.rel);
    if (c.fails) {
      EXPECT_TRUE(FailsWith(got, c.fails));
    } else {
      EXPECT_THAT(got, IsOkAndHolds(c.clean));
    }
  }
}

// "dir.png/file" fails because its dot is in the folder name, and "png" because it has no dot at
// all.
TEST(IsImagePath, ByTheLastElementsExtension) {
  EXPECT_TRUE(IsImagePath("photo.PNG"));
  EXPECT_TRUE(IsImagePath("a/b/logo.svg"));
  EXPECT_TRUE(IsImagePath("x.JpEg"));
  EXPECT_FALSE(IsImagePath("dir.png/file"));
  EXPECT_FALSE(IsImagePath("png"));
  EXPECT_FALSE(IsImagePath("a.png.txt"));
}

}  // namespace
}  // namespace larkspire::files

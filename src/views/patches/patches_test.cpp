// The names the save dialogs propose for a commit's exports and the order of
// a range patch's ends.

#include <gtest/gtest.h>

#include "views/patches/patches_part.h"

namespace larkspire::views {
namespace {

// Blanks around the hash are trimmed before the extension is added, so " abc1234\t" gives
// "abc1234.zip". A hash that is empty or only blanks gives the name "commit" instead.
TEST(PatchNames, CommitExports) {
  struct Case {
    const char* shortHash;
    const char* ext;
    const char* want;
  };
  const Case cases[] = {
      {"abc1234", ".patch", "abc1234.patch"},
      {" abc1234\t", ".zip", "abc1234.zip"},
      {"", ".patch", "commit.patch"},
      {"   ", ".zip", "commit.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortHash);
    EXPECT_EQ(commitExportName(c.shortHash, c.ext), c.want);
  }
}

// The name is the path's last element, with trailing slashes dropped first, so "dir/" gives "dir".
// A path that is empty, "." or only slashes gives "file", while ".." is kept as it stands.
TEST(PatchNames, FileAtCommit) {
  struct Case {
    const char* path;
    const char* want;
  };
  const Case cases[] = {
      {"dir/b.txt", "b.txt"},
      {"b.txt", "b.txt"},
      {"a/b/c.tar.gz", "c.tar.gz"},
      {"dir/", "dir"},
      {"", "file"},
      {".", "file"},
      {"/", "file"},
      {"//", "file"},
      {"docs/文档.md", "文档.md"},
      {"a/..", ".."},
      {"name with space", "name with space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(commitFileName(c.path), c.want);
  }
}

// The list runs newest first, so the start is its last hash and the end its first. An empty list
// gives two empty ends.
TEST(PatchNames, RangeRunsFromTheOldest) {
  struct Case {
    std::vector<std::string> hashes;  // list order: newest first
    std::string start, end;
  };
  const Case cases[] = {
      {{"c3", "c2", "c1"}, "c1", "c3"},
      {{"new", "old"}, "old", "new"},
      {{}, "", ""},
  };
  for (const Case& c : cases) {
    const RangePatchEnds ends = rangePatchEnds(c.hashes);
    EXPECT_EQ(ends.start, c.start);
    EXPECT_EQ(ends.end, c.end);
  }
}

}  // namespace
}  // namespace larkspire::views

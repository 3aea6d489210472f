#pragma once

// Test-only: the conflicted merges the resolver's tests stop in, over the
// conflicts part alone or in the shown window alike.

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

// Nine lines, the second a and the eighth b, each ending in nl.
inline std::string twoBlocks(const std::string& a, const std::string& b,
                             const std::string& nl = "\n") {
  std::string out;
  for (const std::string& l :
       {std::string("l1"), a, std::string("l3"), std::string("l4"), std::string("l5"),
        std::string("l6"), std::string("l7"), b, std::string("l9")}) {
    out += l + nl;
  }
  return out;
}

// Stops repo in a merge whose f.txt conflicts in two blocks ("ours1"/"ours2"
// against "theirs1"/"theirs2"), its lines ending in nl.
inline void mergeWithTwoBlocks(testing::TempRepo& repo, const std::string& nl) {
  repo.CommitFile("f.txt", twoBlocks("A", "B", nl), "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("f.txt", twoBlocks("theirs1", "theirs2", nl), "theirs");
  repo.Git({"checkout", "-q", "-"});
  repo.CommitFile("f.txt", twoBlocks("ours1", "ours2", nl), "ours");
  ASSERT_NE(testing::RunGit(repo.Root(), {"merge", "-q", "topic"}).ExitStatus, 0);
}

}  // namespace larkspire::views

#pragma once

// Test-only: real merge conflicts in a temporary repository.

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_repo.h"

namespace larkspire::views {

// A file of fifteen lines in which ours and theirs each change lines 2, 8
// and 14 (five unchanged lines apart, more than a merge joins into one
// block), so a merge leaves three blocks.
struct ThreeBlocks {
  static std::string base(const std::string& nl = "\n") {
    std::string out;
    for (const char* l :
         {"1", "x", "2", "3", "4", "5", "6", "y", "7", "8", "9", "10", "11", "z", "12"})
      out += l + nl;
    return out;
  }
  static std::string side(const std::string& tag, const std::string& nl = "\n") {
    std::string out;
    for (std::string l :
         {"1", "x", "2", "3", "4", "5", "6", "y", "7", "8", "9", "10", "11", "z", "12"}) {
      if (l == "x" || l == "y" || l == "z") l += tag;
      out += l + nl;
    }
    return out;
  }
};

// Commits base on main, theirs on topic, ours on main, then merges topic
// into main with the conflict style given ("merge", "diff3", "zdiff3"),
// which must stop on a conflict.
inline void mergeConflict(const testing::TempRepo& repo, const std::string& path,
                          const std::string& base, const std::string& ours,
                          const std::string& theirs, const std::string& style = "merge") {
  repo.CommitFile(path, base, "base");
  repo.Git({"checkout", "-q", "-b", "topic"});
  if (theirs.empty()) {
    repo.Git({"rm", "-q", path});
    repo.Git({"commit", "-q", "-m", "theirs"});
  } else {
    repo.CommitFile(path, theirs, "theirs");
  }
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile(path, ours, "ours");
  const testing::GitRun run =
      testing::RunGit(repo.Root(), {"-c", "merge.conflictStyle=" + style, "merge", "topic"});
  ASSERT_NE(run.ExitStatus, 0) << "the merge stops on a conflict";
}

}  // namespace larkspire::views

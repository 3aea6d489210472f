#include "git/index_file.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/strings.h"
#include "testing/temp_repo.h"

namespace larkspire::git {
namespace {

// Each entry of the index, in every format git writes, is the one git lists;
// and a blob's name is the one git gives its content.
TEST(IndexFileTest, EntriesAreTheOnesGitLists) {
  testing::TempRepo repo;
  const std::vector<std::string> paths = {"a.txt",         "dir/a.txt", "dir/ab.txt",
                                          "dir/sub/c.txt", "tool.sh",   "z"};
  for (const std::string& p : paths) repo.Write(p, "content of " + p + "\n");
  repo.Git({"update-index", "--add", "--chmod=+x", "--", "tool.sh"});
  repo.Commit("files");
  // An intent-to-add entry carries the extended flags.
  repo.Write("later.txt", "later\n");
  repo.Git({"add", "-N", "later.txt"});
  repo.Git({"update-index", "--assume-unchanged", "--", "z"});
  repo.Git({"update-index", "--skip-worktree", "--", "dir/sub/c.txt"});
  for (const char* version : {"2", "3", "4"}) {
    SCOPED_TRACE(version);
    repo.Git({"update-index", "--index-version", version});
    auto index = base::ReadFile(repo.Path(".git/index"));
    ASSERT_TRUE(index);
    std::istringstream listed(repo.Git({"ls-files", "-s"}));
    for (std::string line; std::getline(listed, line);) {
      // "<mode> <oid> <stage>\t<path>"
      const auto fields = base::Fields(line.substr(0, line.find('\t')));
      const std::string path = line.substr(line.find('\t') + 1);
      SCOPED_TRACE(path);
      auto entry = FindIndexEntry(*index, path, 20);
      ASSERT_TRUE(entry);
      EXPECT_EQ(entry->Mode, fields[0]);
      EXPECT_EQ(entry->OID, fields[1]);
      EXPECT_EQ(entry->TakenOnTrust, path == "z" || path == "dir/sub/c.txt");
    }
    EXPECT_FALSE(FindIndexEntry(*index, "dir", 20));
    EXPECT_FALSE(FindIndexEntry(*index, "missing.txt", 20));
  }
  for (const std::string& p : paths) {
    EXPECT_EQ(BlobOID(repo.Read(p), 40),
              std::string(base::TrimSpace(repo.Git({"hash-object", "--", p}))));
  }
  EXPECT_EQ(BlobOID("", 40), "e69de29bb2d1d6434b8b29ae775ad8c2e48c5391");
  EXPECT_FALSE(BlobOID("x", 12));
}

// A path in conflict has no stage-0 entry, and a split index keeps its
// entries elsewhere: neither is read as an entry.
TEST(IndexFileTest, ConflictsAndSplitIndexesGiveNone) {
  testing::TempRepo repo;
  repo.CommitFile("f.txt", "base\n", "base");
  repo.Git({"checkout", "-q", "-b", "other"});
  repo.CommitFile("f.txt", "other\n", "other");
  repo.Git({"checkout", "-q", "-"});
  repo.CommitFile("f.txt", "mine\n", "mine");
  testing::RunGit(repo.Root(), {"merge", "-q", "other"});
  auto index = base::ReadFile(repo.Path(".git/index"));
  ASSERT_TRUE(index);
  EXPECT_FALSE(FindIndexEntry(*index, "f.txt", 20));

  testing::TempRepo split;
  split.CommitFile("g.txt", "g\n", "g");
  split.Git({"update-index", "--split-index"});
  split.Write("g.txt", "changed\n");
  split.Git({"add", "g.txt"});
  index = base::ReadFile(split.Path(".git/index"));
  ASSERT_TRUE(index);
  EXPECT_FALSE(FindIndexEntry(*index, "g.txt", 20));
}

}  // namespace
}  // namespace larkspire::git

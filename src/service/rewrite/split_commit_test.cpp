/*
 * Drives SplitHeadCommit against a real temporary repository and checks that HEAD becomes a chain
 * of smaller commits, or that HEAD stays where it was when the split is refused or fails. Tests
 * that need a commit to cut call splittableHead() first; it builds the history, records the hashes
 * to compare with and opens the repository. A plan then lists groups of a message and its
 * selections, and what no group takes is left for a last commit under the original message.
 * Outcomes are checked both in the returned SplitResult and through git itself.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "service/rewrite/rewrite_fixture.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

// The author and date given to git in splittableHead(), in the form author() prints them; the two
// must be changed together.
constexpr std::string_view kAuthor = "Orig Author|orig@example.com|2001-02-03T04:05:06+07:00";

class SplitCommitTest : public RewriteFixture {
 protected:
  // A base commit, then HEAD by another author: f.txt changed at its top and
  // its bottom (two hunks), g.txt added, h.txt changed.
  void splittableHead() {
    std::string f;
    for (int i = 1; i <= 20; ++i) f += "line " + std::to_string(i) + "\n";
    repo_.Write("f.txt", f);
    repo_.Write("h.txt", "h\n");
    parent_ = repo_.Commit("base");
    f.replace(0, 6, "LINE");
    f += "line 21\n";
    repo_.Write("f.txt", f);
    repo_.Write("g.txt", "g\n");
    repo_.Write("h.txt", "h2\n");
    repo_.Git({"add", "-A"});
    repo_.Git({"commit", "-q", "--author=Orig Author <orig@example.com>",
               "--date=2001-02-03T04:05:06+07:00", "-m", "original\n\nbody line\n"});
    original_ = repo_.Head();
    open();
  }

  static model::SplitSelection whole(std::string path) { return {std::move(path), true, {}}; }
  static model::SplitSelection hunks(std::string path, std::vector<int64_t> h) {
    return {std::move(path), false, std::move(h)};
  }
  // Git ends its output with a newline, so callers compare with kAuthor plus "\n".
  std::string author(const std::string& rev) const {
    return repo_.Git({"log", "-1", "--format=%an|%ae|%aI", rev});
  }

  std::string parent_, original_;
};

// Two groups give three commits: "first" takes hunk 0 of f.txt and all of g.txt, "second" takes
// h.txt, and hunk 1 of f.txt stays for the commit that keeps the original message.
TEST_F(SplitCommitTest, SplitsIntoThreeCommitsKeepingTreeAndAuthor) {
  splittableHead();
  const std::string oldTree = tree("HEAD");
  model::SplitPlan plan{
      {{"first", {hunks("f.txt", {0}), whole("g.txt")}}, {"second", {whole("h.txt")}}}};
  model::SplitResult r = git_->SplitHeadCommit(ctx_, id_, plan);
  ASSERT_THAT(r.Err, IsOk());
  ASSERT_EQ(r.Commits.size(), 3u);
  EXPECT_EQ(r.Original, original_);
  // tree() gives git's output with its newline, while r.Tree is the bare hash.
  EXPECT_EQ(r.Tree + "\n", oldTree);
  EXPECT_EQ(r.Commits.back(), repo_.Head());
  EXPECT_EQ(tree("HEAD"), oldTree);
  EXPECT_EQ(subjects(), "original\nsecond\nfirst\nbase\n");
  // The message has its own final newline and git log adds one more.
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%B"}), "original\n\nbody line\n\n");
  for (const std::string& c : r.Commits) EXPECT_EQ(author(c), std::string(kAuthor) + "\n");
  // What each commit took.
  EXPECT_EQ(repo_.Git({"diff", "--name-only", parent_, r.Commits[0]}), "f.txt\ng.txt\n");
  EXPECT_EQ(repo_.Git({"diff", "--name-only", r.Commits[0], r.Commits[1]}), "h.txt\n");
  EXPECT_TRUE(repo_.Git({"show", r.Commits[0] + ":f.txt"}).starts_with("LINE\nline 2\n"));
  // The bottom hunk must not come along with the top one, although both belong to the same file.
  EXPECT_EQ(repo_.Git({"show", r.Commits[0] + ":f.txt"}).find("line 21"), std::string::npos);

  EXPECT_TRUE(r.BackupRef.starts_with("refs/larkspire/pre-split/"));
  EXPECT_EQ(repo_.Git({"rev-parse", r.BackupRef}), original_ + "\n");
  EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "");
  auto records = db_->ListRewrites(ctx_, id_, 0);
  ASSERT_TRUE(records && records->size() == 1u);
  EXPECT_EQ((*records)[0].Kind, "split");
  EXPECT_EQ((*records)[0].OldBase, parent_);
  EXPECT_EQ((*records)[0].OldTip, original_);
}

TEST_F(SplitCommitTest, RejectedCommitRollsBack) {
  splittableHead();
  // Git passes the hook the message file as $1. A message holding "second" makes it exit 1, so the
  // first commit is made and the next one is rejected. Git ignores a hook that is not executable,
  // hence the chmod.
  repo_.Write(".git/hooks/commit-msg", "#!/bin/sh\ngrep -q second \"$1\" && exit 1\nexit 0\n");
  ::chmod(repo_.Path(".git/hooks/commit-msg").c_str(), 0755);
  model::SplitPlan plan{{{"first", {whole("g.txt")}}, {"second", {whole("h.txt")}}}};
  model::SplitResult r = git_->SplitHeadCommit(ctx_, id_, plan);
  EXPECT_THAT(r.Err, HasCode(::testing::_, "git.commit.split.commit"));
  // The commit made before the rejection is still reported, even though HEAD is back on the
  // original.
  EXPECT_EQ(r.Commits.size(), 1u);
  EXPECT_EQ(r.Original, original_);
  EXPECT_FALSE(r.BackupRef.empty());
  EXPECT_EQ(repo_.Head(), original_);
  EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "");
  EXPECT_EQ(repo_.Read("h.txt"), "h2\n");
  EXPECT_EQ(repo_.Git({"rev-parse", r.BackupRef}), original_ + "\n");
}

TEST_F(SplitCommitTest, RefusesPlansBeforeAnythingChanges) {
  splittableHead();
  // Each group repeats g.txt, so this case also shows that the count is refused before the
  // duplicate selection.
  std::vector<model::SplitGroup> many(21, model::SplitGroup{"m", {whole("g.txt")}});
  // f.txt has hunks 0 and 1, so index 2 is the first one out of range. The explicit length 6 keeps
  // the NUL in the path, where a plain literal would end before it.
  struct Case {
    std::string name;
    std::vector<model::SplitGroup> groups;
    std::string msg;
  } cases[] = {
      {"no group", {}, "the plan needs at least one commit"},
      {"21 groups", many, "the plan has too many commits"},
      {"blank message", {{" \n", {whole("g.txt")}}}, "each new commit needs a message"},
      {"message too long",
       {{std::string(65537, 'm'), {whole("g.txt")}}},
       "a commit message is too long"},
      {"not in the commit",
       {{"m", {whole("x.txt")}}},
       "a selection does not belong to the HEAD commit"},
      {"a name with blanks is another file",
       {{"m", {whole(" g.txt ")}}},
       "a selection does not belong to the HEAD commit"},
      {"NUL in the path",
       {{"m", {whole(std::string("g.txt\0", 6))}}},
       "a selection has no valid path"},
      {"hunks of an added file",
       {{"m", {hunks("g.txt", {0})}}},
       "this file can only be selected whole"},
      {"hunk out of range", {{"m", {hunks("f.txt", {2})}}}, "a hunk index is out of range"},
      {"same hunk twice",
       {{"m", {hunks("f.txt", {0})}}, {"n", {hunks("f.txt", {0})}}},
       "a hunk is selected in more than one commit"},
      {"whole after hunks",
       {{"m", {hunks("f.txt", {0})}}, {"n", {whole("f.txt")}}},
       "a file is selected in more than one commit"},
      {"hunks after whole",
       {{"m", {whole("f.txt")}}, {"n", {hunks("f.txt", {1})}}},
       "a file is selected in more than one commit"},
      {"everything taken",
       {{"m", {hunks("f.txt", {0, 1}), whole("g.txt")}}, {"n", {whole("h.txt")}}},
       "leave at least one change for the original message"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::SplitResult r = git_->SplitHeadCommit(ctx_, id_, model::SplitPlan{c.groups});
    // The cases share one code and operation, so the message alone tells which rule refused the
    // plan.
    EXPECT_THAT(r.Err, HasCode("git_split_plan", "git.commit.split", c.msg));
    EXPECT_TRUE(r.BackupRef.empty());
    EXPECT_EQ(repo_.Head(), original_);
  }
  EXPECT_EQ(repo_.Git({"for-each-ref", "refs/larkspire"}), "");
}

// The plan still names a.txt after the second commit, which does not change that file. Getting the
// dirty error there shows that the state of the repository is checked before the selections, and
// that one untracked file is enough to refuse.
TEST_F(SplitCommitTest, RefusesStatesItCannotSplit) {
  const std::string root = repo_.CommitFile("a.txt", "a\n", "root");
  open();
  model::SplitPlan plan{{{"m", {whole("a.txt")}}}};
  EXPECT_THAT(git_->SplitHeadCommit(ctx_, id_, plan).Err,
              HasCode("git_split_unsupported", "git.commit.split",
                      "only a non-root, non-merge HEAD commit can be split"));
  repo_.CommitFile("b.txt", "b\n", "second");
  repo_.Write("untracked.txt", "u\n");
  EXPECT_THAT(git_->SplitHeadCommit(ctx_, id_, plan).Err,
              HasCode("git_split_dirty", "git.commit.split",
                      "commit or stash changes before splitting HEAD"));
}

}  // namespace
}  // namespace larkspire::service

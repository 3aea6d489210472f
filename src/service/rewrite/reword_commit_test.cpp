/*
 * Rewords and squashes commits in a small linear history and checks the new log, the journal and,
 * on refusal, that nothing moved. The fixture's fourCommits() makes a, b, c and d, with their
 * hashes in hashes_ from oldest to newest. A reword of HEAD amends in place; an older commit goes
 * through an interactive rebase, as does a squash. Both calls return a hash from before the
 * rewrite, so results are compared with hashes_ and not with the new HEAD.
 */
#include <gtest/gtest.h>

#include "service/rewrite/rewrite_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

class RewordCommitTest : public RewriteFixture {
 protected:
  // A failed read gives an empty list but is recorded as a failure, so a test that expects no
  // records cannot pass because of it.
  std::vector<model::Rewrite> journal() {
    auto list = db_->ListRewrites(ctx_, id_, 0);
    EXPECT_THAT(list, IsOk());
    return list ? *list : std::vector<model::Rewrite>{};
  }
};

TEST_F(RewordCommitTest, RewordsAnOlderCommitKeepingTheTree) {
  fourCommits();
  const std::string oldTree = tree("HEAD");
  auto old = git_->RewordCommit(ctx_, id_, " HEAD~2 ", "b, reworded\n\nwith a body");
  ASSERT_THAT(old, IsOk());
  EXPECT_EQ(*old, hashes_[1]);
  EXPECT_FALSE(rebasing());
  EXPECT_EQ(subjects(), "d\nc\nb, reworded\na\n");
  EXPECT_EQ(repo_.Git({"log", "-1", "--format=%B", "HEAD~2"}), "b, reworded\n\nwith a body\n\n");
  EXPECT_EQ(tree("HEAD"), oldTree);

  auto records = journal();
  // One record, of kind reword: the inner step that continues the rebase is told not to journal,
  // or the same rewrite would be listed as a rebase too.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, "reword");
  EXPECT_EQ(records[0].OldBase, hashes_[0]);
  EXPECT_EQ(records[0].OldTip, hashes_[3]);
  EXPECT_EQ(records[0].NewBase, hashes_[0]);
  EXPECT_EQ(records[0].NewTip, repo_.Head());
}

TEST_F(RewordCommitTest, RewordsHeadByAmendKeepingStagedChangesOut) {
  fourCommits();
  repo_.Write("a.txt", "staged\n");
  // An ordinary amend would take this staged change into the commit; the reword has to leave it in
  // the index.
  repo_.Git({"add", "a.txt"});
  repo_.Write("b.txt", "unstaged\n");
  // A line that starts with # is a comment to Git's default message cleanup in an editor, so this
  // subject would be lost there.
  auto old = git_->RewordCommit(ctx_, id_, "HEAD", "#42 d, reworded");
  ASSERT_THAT(old, IsOk());
  EXPECT_EQ(*old, hashes_[3]);
  EXPECT_EQ(subjects(), "#42 d, reworded\nc\nb\na\n");
  EXPECT_EQ(repo_.Git({"status", "--porcelain"}), "M  a.txt\n M b.txt\n");
  EXPECT_EQ(journal().size(), 1u);
}

TEST_F(RewordCommitTest, RewordsTheRootThroughARebase) {
  fourCommits();
  // The root has no parent, so the old base comes out empty, and that is what makes the rebase
  // start from the root.
  ASSERT_THAT(git_->RewordCommit(ctx_, id_, hashes_[0], "a, reworded"), IsOk());
  EXPECT_EQ(subjects(), "d\nc\nb\na, reworded\n");
  // Journalled from the root: no old base.
  auto records = journal();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].OldBase, "");
  EXPECT_EQ(records[0].OldTip, hashes_[3]);
  EXPECT_EQ(records[0].NewTip, repo_.Head());
}

// A commit that cannot be signed stops the reword: the rebase is aborted,
// the branch stays where it was and Git's signing error is reported.
TEST_F(RewordCommitTest, SigningFailureAbortsTheRebase) {
  fourCommits();
  repo_.Git({"config", "commit.gpgSign", "true"});
  repo_.Git({"config", "user.signingKey", "0000000000000000"});
  repo_.Git({"config", "gpg.program", repo_.Path("no-such-gpg")});
  // The two revisions fail on different ways: HEAD~2 during a rebase, which has to be aborted
  // since there is no conflict to resolve, and HEAD in a plain amend, where no rebase was started.
  for (const std::string rev : {"HEAD~2", "HEAD"}) {
    SCOPED_TRACE(rev);
    auto r = git_->RewordCommit(ctx_, id_, rev, "reworded");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().what().find("sign"), std::string::npos) << r.error().what();
    EXPECT_FALSE(rebasing());
    EXPECT_EQ(repo_.Head(), hashes_[3]);
    EXPECT_EQ(subjects(), "d\nc\nb\na\n");
  }
  EXPECT_TRUE(journal().empty());
}

TEST_F(RewordCommitTest, SquashFoldsIntoTheOldest) {
  fourCommits();
  const std::string oldTree = tree("HEAD");
  // The repeated hash is dropped before the parents are compared; otherwise c would be checked
  // against itself and refused as not contiguous. The result is the last commit listed, d, though
  // the message kept is b's.
  auto old = git_->SquashCommits(ctx_, id_, {hashes_[1], hashes_[2], hashes_[2], hashes_[3]});
  ASSERT_THAT(old, IsOk());
  EXPECT_EQ(*old, hashes_[3]);
  EXPECT_EQ(subjects(), "b\na\n");
  EXPECT_EQ(tree("HEAD"), oldTree);
  auto records = journal();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Kind, "squash");
  EXPECT_EQ(records[0].OldBase, hashes_[0]);
}

TEST_F(RewordCommitTest, RefusalsLeaveTheBranchWhereItWas) {
  fourCommits();
  repo_.Git({"branch", "side", hashes_[1]});
  repo_.Git({"checkout", "-q", "side"});
  const std::string sideOnly = repo_.CommitFile("s.txt", "s\n", "s");
  repo_.Git({"checkout", "-q", "main"});
  struct Case {
    std::string name;
    std::function<base::Err()> call;
    std::string code, op, msg;
  } cases[] = {
      {"option-like commit", [&] { return git_->RewordCommit(ctx_, id_, "--all", "m").error(); },
       "validation", "git.commit.reword", "invalid commit"},
      {"blank message", [&] { return git_->RewordCommit(ctx_, id_, "HEAD~1", " \n").error(); },
       "validation", "git.commit.reword", "missing message"},
      {"unknown commit", [&] { return git_->RewordCommit(ctx_, id_, "nope", "m").error(); },
       "validation", "git.commit.reword", "unknown commit"},
      {"not below HEAD", [&] { return git_->RewordCommit(ctx_, id_, sideOnly, "m").error(); },
       "validation", "git.commit.reword", "commit is not an ancestor of HEAD"},
      {"one commit",
       [&] {
         // Both trim to the same text and count as one commit.
         return git_->SquashCommits(ctx_, id_, {"HEAD", " HEAD"}).error();
       },
       "validation", "git.commit.squash", "need at least two commits"},
      {"newest first",
       [&] {
         // The list has to run from oldest to newest: each commit's first parent must be the one
         // before it, and b's parent is a, not c.
         return git_->SquashCommits(ctx_, id_, {hashes_[2], hashes_[1]}).error();
       },
       "validation", "git.commit.squash", "commits are not contiguous"},
      {"a gap",
       [&] {
         return git_->SquashCommits(ctx_, id_, {hashes_[0], hashes_[2]}).error();
       },
       "validation", "git.commit.squash", "commits are not contiguous"},
      {"off the branch",
       [&] {
         // s was committed on top of b, so the two are contiguous and only the ancestor check can
         // refuse them.
         return git_->SquashCommits(ctx_, id_, {hashes_[1], sideOnly}).error();
       },
       "validation", "git.commit.squash", "commit is not an ancestor of HEAD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(c.call(), HasCode(c.code, c.op, c.msg));
    EXPECT_EQ(repo_.Head(), hashes_[3]);
    EXPECT_FALSE(rebasing());
  }
}

TEST_F(RewordCommitTest, LocalChangesStopTheRebaseBeforeItStarts) {
  fourCommits();
  // With this setting Git would stash local changes by itself and go on. The start has to refuse
  // instead, with the file untouched and the stash list empty.
  repo_.Git({"config", "rebase.autoStash", "true"});
  repo_.Write("b.txt", "local\n");
  EXPECT_THAT(git_->RewordCommit(ctx_, id_, "HEAD~2", "m").error(),
              HasCode("git_dirty", "git.rebase.start"));
  EXPECT_EQ(repo_.Head(), hashes_[3]);
  EXPECT_FALSE(rebasing());
  EXPECT_EQ(repo_.Read("b.txt"), "local\n");
  EXPECT_EQ(repo_.Git({"stash", "list"}), "");
}

TEST_F(RewordCommitTest, MergesBelowTheCommitAreNotFlattened) {
  fourCommits();
  repo_.Git({"checkout", "-q", "-b", "side", hashes_[1]});
  repo_.CommitFile("s.txt", "s\n", "s");
  repo_.Git({"checkout", "-q", "main"});
  // The merge lies between b and HEAD. Rewording b replays a..HEAD, which contains it, and a plain
  // rebase would turn it into a line of single commits.
  repo_.Git({"merge", "-q", "--no-ff", "-m", "merge side", "side"});
  const std::string head = repo_.Head();
  EXPECT_THAT(git_->RewordCommit(ctx_, id_, hashes_[1], "m").error(),
              HasCode("validation", "git.commit.reword"));
  EXPECT_EQ(repo_.Head(), head);
  EXPECT_FALSE(rebasing());
}

}  // namespace
}  // namespace larkspire::service

/*
 * Drives the rewrite journal end to end: history is rewritten in a temporary repository with real
 * git, and the resulting records are listed, compared and deleted through the service. The
 * fixture's tests call fourCommits first, because id_ and hashes_ are empty until then. Some
 * records come from real rewords and squashes, others are saved straight into the store to give
 * them revisions of the test's choosing. The last test builds its own service, since it needs one
 * without a database.
 */
#include <gtest/gtest.h>

#include <functional>

#include "service/rewrite/rewrite_fixture.h"
#include "testing/matchers.h"

namespace larkspire::service {
namespace {

using testing::HasCode;
using testing::IsOk;

class RewritesTest : public RewriteFixture {};

TEST_F(RewritesTest, RangeDiffOfARewordedBranch) {
  fourCommits();
  // HEAD~1 is c, so c is replaced and d replayed on top of it, while b stays. That is why both
  // ranges below start at hashes_[1].
  ASSERT_THAT(git_->RewordCommit(ctx_, id_, "HEAD~1", "c, reworded"), IsOk());
  auto list = git_->Rewrites(ctx_, id_);
  ASSERT_THAT(list, IsOk());
  ASSERT_EQ(list->size(), 1u);

  auto diff = git_->RangeDiffFor(ctx_, id_, list->front().ID);
  ASSERT_THAT(diff, IsOk());
  EXPECT_EQ(diff->OldRange, hashes_[1] + ".." + hashes_[3]);
  EXPECT_EQ(diff->NewRange, hashes_[1] + ".." + repo_.Head());
  ASSERT_EQ(diff->Entries.size(), 2u);
  const model::RangeDiffEntry& c = diff->Entries[0];
  EXPECT_EQ(c.Status, "!");
  EXPECT_EQ(c.OldIndex, 1);
  EXPECT_EQ(c.NewIndex, 1);
  EXPECT_TRUE(hashes_[2].starts_with(c.OldHash));
  EXPECT_EQ(c.Subject, "c");  // the old side's subject
  const model::RangeDiffEntry& d = diff->Entries[1];
  // d has a new hash because its parent changed, yet its patch and message are the same, which
  // range-diff marks "=".
  EXPECT_EQ(d.Status, "=");
  EXPECT_EQ(d.Subject, "d");
  EXPECT_NE(diff->Raw.find("c, reworded"), std::string::npos);

  ASSERT_THAT(git_->DeleteRewrite(ctx_, id_, list->front().ID), IsOk());
  // A second delete is an error, not a silent success: the store's not-found comes back as
  // rewrite_missing under the op of the call.
  EXPECT_THAT(git_->DeleteRewrite(ctx_, id_, list->front().ID),
              HasCode("rewrite_missing", "git.rewrite.delete", "rewrite not found"));
  EXPECT_THAT(git_->RangeDiffFor(ctx_, id_, list->front().ID),
              HasCode("rewrite_missing", "git.range-diff", "rewrite not found"));
}

TEST_F(RewritesTest, StoredRevisionsAreCheckedBeforeGitRuns) {
  fourCommits();
  // Only the old base varies; the other revisions are real commits, so the error comes from that
  // field. The first two values are refused for their form, while forty times "e" is well formed
  // and fails only once git looks for the commit.
  struct Case {
    std::string name;
    std::string oldBase;
    std::string code;
  } cases[] = {
      {"a range", hashes_[0] + ".." + hashes_[1], "validation"},
      {"an option", "--output=/tmp/x", "validation"},
      {"a commit that is gone", std::string(40, 'e'), "git"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(
        auto saved,
        db_->SaveRewrite(
            ctx_,
            model::Rewrite{0, id_, "reword", c.oldBase, hashes_[3], hashes_[0], hashes_[2], {}}));
    EXPECT_THAT(git_->RangeDiffFor(ctx_, id_, saved.Rewrite.ID), HasCode(c.code, "git.range-diff"));
  }
  EXPECT_THAT(git_->RangeDiffFor(ctx_, id_, 0),
              HasCode("validation", "git.range-diff", "missing rewrite"));
}

// Every journalled old tip survives a "git gc" while its record lives, root
// rewrites included, without showing in history; forgetting a record lets
// its old tip go.
TEST_F(RewritesTest, OldTipsArePinnedWhileTheirRecordsLive) {
  fourCommits();
  std::vector<std::string> oldTips;
  // HEAD is read before run, since afterwards it already names the new tip. oldTips is therefore
  // oldest first, the reverse of the listed records.
  auto rewrite = [&](const std::function<base::Err()>& run) {
    oldTips.push_back(repo_.Head());
    ASSERT_THAT(run(), IsOk());
  };
  auto errOf = [](const auto& r) { return r ? base::Err() : r.error(); };
  rewrite([&] { return errOf(git_->RewordCommit(ctx_, id_, "HEAD~1", "c, reworded")); });
  rewrite([&] { return errOf(git_->RewordCommit(ctx_, id_, "HEAD~3", "a, reworded")); });
  // HEAD~3 is now the reworded a and HEAD~2 is b. Folding b into a keeps a's message and leaves
  // three commits; substr drops the newline that rev-parse prints.
  rewrite([&] {
    return errOf(git_->SquashCommits(ctx_, id_,
                                     {repo_.Git({"rev-parse", "HEAD~3"}).substr(0, 40),
                                      repo_.Git({"rev-parse", "HEAD~2"}).substr(0, 40)}));
  });
  EXPECT_EQ(subjects(), "d\nc, reworded\na, reworded\n");

  ASSERT_OK_AND_ASSIGN(auto list, git_->Rewrites(ctx_, id_));
  ASSERT_EQ(list.size(), 3u);  // newest first
  // With the reflogs expired and pruning immediate, only a ref can still keep an old tip alive.
  repo_.Git({"reflog", "expire", "--expire=now", "--all"});
  repo_.Git({"gc", "-q", "--prune=now"});
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // With three records, list[0] pairs with oldTips[2] and list[2] with oldTips[0].
    EXPECT_EQ(list[i].OldTip, oldTips[oldTips.size() - 1 - i]);
    EXPECT_EQ(repo_.Git({"rev-parse", "refs/larkspire/rewrites/" + std::to_string(list[i].ID)}),
              list[i].OldTip + "\n");
    ASSERT_OK_AND_ASSIGN(auto diff, git_->RangeDiffFor(ctx_, id_, list[i].ID));
    EXPECT_FALSE(diff.Entries.empty());
  }
  // The root rewrites compare whole histories.
  EXPECT_EQ(list[0].OldBase, "");
  EXPECT_EQ(list[1].OldBase, "");
  model::HistoryRequest all;
  all.RepoID = id_;
  all.All = true;
  ASSERT_OK_AND_ASSIGN(auto page, git_->History(ctx_, all));
  EXPECT_EQ(page.Commits.size(), 3u);  // the pinned old tips stay out

  // list[2] is the oldest record, the first reword, so the tip that may now go is oldTips[0].
  ASSERT_THAT(git_->DeleteRewrite(ctx_, id_, list[2].ID), IsOk());
  repo_.Git({"gc", "-q", "--prune=now"});
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"cat-file", "-e", oldTips[0] + "^{commit}"}).ExitStatus,
            128);
  // for-each-ref sorts by ref name, so the older of the two remaining records, list[1], comes
  // first.
  EXPECT_EQ(repo_.Git({"for-each-ref", "--format=%(refname)", "refs/larkspire/rewrites/"}),
            "refs/larkspire/rewrites/" + std::to_string(list[1].ID) + "\n" +
                "refs/larkspire/rewrites/" + std::to_string(list[0].ID) + "\n");
}

// The repository is opened and the ID is a valid 1, so the missing database is the only thing left
// to refuse.
TEST(RewritesNoDatabaseTest, JournalNeedsTheDatabase) {
  testing::TempDir scratch;
  testing::ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.Path().c_str());
  TestService svc = NewTestService(nullptr, nullptr, {});
  testing::TempRepo repo;
  repo.CommitFile("a.txt", "a\n", "a");
  const base::Context ctx = base::Context::Background();
  auto opened = svc.git->Open(ctx, repo.Root());
  ASSERT_TRUE(opened);
  EXPECT_THAT(svc.git->Rewrites(ctx, opened->ID),
              HasCode("database", "git.rewrites", "database unavailable"));
  EXPECT_THAT(svc.git->DeleteRewrite(ctx, opened->ID, 1),
              HasCode("database", "git.rewrite.delete", "database unavailable"));
}

}  // namespace
}  // namespace larkspire::service

/*
 * Exercises the rewrite journal's helpers against real temporary Git repositories, from resolving
 * revisions to saving a record. Each test builds its commits through a TempRepo, opens that folder
 * through a Registry to get the repoState the helpers take, and then compares their answers with
 * the hashes the commits returned. The recording tests amend HEAD first, because a record is made
 * only when HEAD differs from the old tip. What was saved is read back through the journal, and
 * failures are looked for in the captured log, since recordRewriteAfter returns nothing.
 */
#include "service/worktree/rewrite_record.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "service/git.h"
#include "service/recovery/journal_fixture.h"
#include "store/db.h"
#include "testing/log_capture.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::service {
namespace {

using ::larkspire::testing::IsOk;

class ServiceRewriteRecordTest : public JournalFixture {
 protected:
  // Opens path for git and returns its state.
  std::shared_ptr<repoState> open(Registry& git, const std::string& path) {
    // Checked with EXPECT because a gtest ASSERT cannot be used in a function that returns a
    // value. A failed open gives null instead, so each caller asserts the pointer before using it.
    auto opened = git.Open(ctx_, path);
    EXPECT_THAT(opened, IsOk());
    if (!opened) return nullptr;
    auto st = git.state(opened->ID);
    return st ? *st : nullptr;
  }
};

TEST_F(ServiceRewriteRecordTest, RewriteRevNamesACommitOrNothing) {
  testing::TempRepo repo;
  const std::string root = repo.CommitFile("a.txt", "1\n", "root");
  const std::string head = repo.CommitFile("a.txt", "2\n", "head");
  repo.Git({"tag", "v1", root});
  auto st = open(svc_.repos(), repo.Root());
  ASSERT_TRUE(st);

  // Kept out of the table: rev-parse --verify names the tag object itself here, so rewriteRev
  // would not return root.
  repo.Git({"tag", "-a", "-m", "annotated", "v1a", root});
  // The want column is the full hash, with an empty string for anything that names no commit. The
  // root commit has no parent, so root + "^" fails in git, while "--all" and "-h" are refused
  // before git runs.
  struct Case {
    std::string revision, want;
    bool root;
  } cases[] = {
      {"HEAD", head, false}, {" HEAD\n", head, false},      {"HEAD^", root, true},
      {"v1", root, true},    {root + "^", "", false},       {"", "", false},
      {"  ", "", false},     {"no-such-branch", "", false}, {"--all", "", false},
      {"-h", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.revision);
    EXPECT_EQ(rewriteRev(ctx_, st.get(), c.revision), c.want);
    EXPECT_EQ(rewriteIsRoot(ctx_, st.get(), c.revision), c.root);
  }
  // A tag object peels to its commit.
  EXPECT_TRUE(rewriteIsRoot(ctx_, st.get(), "v1a"));
  EXPECT_EQ(rewriteRev(ctx_, nullptr, "HEAD"), "");
  EXPECT_FALSE(rewriteIsRoot(ctx_, nullptr, "HEAD^"));
}

TEST_F(ServiceRewriteRecordTest, RewriteMergeBaseFindsTheForkOrNothing) {
  testing::TempRepo repo;
  const std::string fork = repo.CommitFile("a.txt", "1\n", "fork");
  repo.Git({"checkout", "-q", "-b", "topic"});
  repo.CommitFile("t.txt", "t\n", "topic");
  repo.Git({"checkout", "-q", "main"});
  repo.CommitFile("m.txt", "m\n", "main");
  // An orphan branch keeps the index, so its commit still holds files from main. It has no parent,
  // though, and a merge base is looked for among commits, not contents.
  repo.Git({"checkout", "-q", "--orphan", "lonely"});
  repo.CommitFile("l.txt", "l\n", "unrelated");
  repo.Git({"checkout", "-q", "main"});
  auto st = open(svc_.repos(), repo.Root());
  ASSERT_TRUE(st);

  // Only histories git saw share nothing are unrelated: a lookup that
  // failed finds no base either, and must not pass for a rewrite from the root.
  struct Case {
    std::string name, a, b, want;
    bool unrelated;
  } cases[] = {
      {"forked branches", "main", "topic", fork, false},
      {"unrelated histories", "main", "lonely", "", true},
      {"empty revision", "main", "", "", false},
      {"option-like revision", "--all", "topic", "", false},
      {"unknown revision", "main", "no-such-branch", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rewriteMergeBase(ctx_, st.get(), c.a, c.b), c.want);
    EXPECT_EQ(rewriteUnrelated(ctx_, st.get(), c.a, c.b), c.unrelated);
  }
  EXPECT_EQ(rewriteMergeBase(ctx_, nullptr, "main", "topic"), "");
}

TEST_F(ServiceRewriteRecordTest, RecordsOnlyAMovedHead) {
  testing::TempRepo repo;
  const std::string base = repo.CommitFile("a.txt", "1\n", "base");
  const std::string oldTip = repo.CommitFile("a.txt", "2\n", "old tip");
  auto st = open(svc_.repos(), repo.Root());
  ASSERT_TRUE(st);
  const std::string id = st->workDir;

  // HEAD has not moved yet, and missing ends record nothing.
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "rebase", base, oldTip, "", false);
  // An empty old base with fromRoot false is refused here; the next two calls lack the old tip and
  // the repository state.
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "amend", "", oldTip, "", false);
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "amend", base, "", "", false);
  recordRewriteAfter(db_.get(), log_.logger, ctx_, nullptr, "amend", base, oldTip, "", false);
  EXPECT_TRUE(journal(id).empty());

  // The new message gives the commit another hash on the same parent, so HEAD now differs from
  // oldTip while base still fits.
  repo.Git({"commit", "-q", "--amend", "-m", "new tip"});
  const std::string newTip = repo.Head();
  struct Case {
    std::string kind, newBase, wantNewBase;
  } cases[] = {
      {"amend", "", base},  // no new base: the old one
      {"rebase", oldTip, oldTip},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Both rounds describe the same amended HEAD: the kind is stored as given and not checked
    // against what git did.
    recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), c.kind, base, oldTip, c.newBase,
                       false);
    auto list = journal(id);
    ASSERT_FALSE(list.empty());
    const model::Rewrite& r = list.front();  // newest first
    EXPECT_EQ(r.RepoID, id);
    EXPECT_EQ(r.Kind, c.kind);
    EXPECT_EQ(r.OldBase, base);
    EXPECT_EQ(r.OldTip, oldTip);
    EXPECT_EQ(r.NewBase, c.wantNewBase);
    EXPECT_EQ(r.NewTip, newTip);
    EXPECT_FALSE(r.CreatedAt.IsZero());
  }
  // Two rewrites with the same old and new tips stay two records.
  EXPECT_EQ(journal(id).size(), 2u);

  // An empty old base is a rewrite from the root only when the caller knows
  // it is; otherwise the base was never found and nothing is recorded.
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "rebase", "", oldTip, "", false);
  EXPECT_EQ(journal(id).size(), 2u);
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "rebase", "", oldTip, "", true);
  ASSERT_EQ(journal(id).size(), 3u);
  EXPECT_EQ(journal(id).front().OldBase, "");
  // A base together with "from the root" contradicts itself.
  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "rebase", base, oldTip, "", true);
  EXPECT_EQ(journal(id).size(), 3u);
}

TEST_F(ServiceRewriteRecordTest, RecordsNothingWithoutGitOrDatabase) {
  testing::TempDir plain;
  auto folder = open(svc_.repos(), plain.Path());
  ASSERT_TRUE(folder);
  // Both ends are filled in and fromRoot agrees with the base, so the arguments themselves give no
  // reason to skip the record.
  recordRewriteAfter(db_.get(), log_.logger, ctx_, folder.get(), "amend", "a", "b", "", false);
  EXPECT_TRUE(journal(plain.Path()).empty());

  // Without a database there is nowhere to record, and nothing fails.
  testing::TempRepo repo;
  const std::string base = repo.CommitFile("a.txt", "1\n", "base");
  const std::string oldTip = repo.CommitFile("a.txt", "2\n", "old tip");
  // HEAD has moved, so with a database this call would be recorded.
  repo.Git({"commit", "-q", "--amend", "-m", "new tip"});
  auto st = open(svc_.repos(), repo.Root());
  ASSERT_TRUE(st);
  // Discards what opening the repository may have logged, so the check below sees only the call
  // under test.
  log_.handler->TakeLines();
  recordRewriteAfter(nullptr, log_.logger, ctx_, st.get(), "amend", base, oldTip, "", false);
  EXPECT_TRUE(log_.handler->TakeLines().empty());
}

TEST_F(ServiceRewriteRecordTest, FailedSaveIsOnlyLogged) {
  testing::TempRepo repo;
  const std::string base = repo.CommitFile("a.txt", "1\n", "base");
  const std::string oldTip = repo.CommitFile("a.txt", "2\n", "old tip");
  repo.Git({"commit", "-q", "--amend", "-m", "new tip"});
  auto st = open(svc_.repos(), repo.Root());
  ASSERT_TRUE(st);
  // Close returns an error, so false means it succeeded. The pointer stays non-null, which takes
  // the call past the early return for a missing database and on to the failing save.
  ASSERT_FALSE(db_->Close());
  log_.handler->TakeLines();

  recordRewriteAfter(db_.get(), log_.logger, ctx_, st.get(), "amend", base, oldTip, "", false);
  auto records = log_.handler->Records();
  // A failed save returns right after its warning, before the pin, because the ref's name needs
  // the id of a saved record.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Level, logging::Level::Warn);
  EXPECT_EQ(records[0].Message, "rewrite record failed");
  EXPECT_EQ(testing::AttrOf<std::string>(records[0], "kind"), "amend");
  EXPECT_TRUE(testing::AttrOf<base::Err>(records[0], "err"));
}

}  // namespace
}  // namespace larkspire::service

// The rewrites screen over the real Git service and a real journal: a
// reword and an amend made through the service are listed newest first and
// compared by git range-diff, only the newest range diff lands, forgetting
// clamps the selection, an entry opens its commit in the history, and a
// repository switch closes the dialog and drops what was running.
// The repository opens and the commit shows through the repositories and
// history features, so these run in the whole window.

#include <gtest/gtest.h>

#include "apperr/error.h"
#include "base/context.h"
#include "locales/catalog_gen.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class RewritesRepoTest : public ::testing::Test {
 protected:
  RewritesRepoTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    db_ = store::DB::Open(ctx_, scratch_.Join("app.db")).value();
    svc_ = service::NewTestService(nullptr, db_, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    host_.Drain();
  }

  void open(const std::string& path) {
    app_->openRepo(path);
    host_.Drain();
  }

  // c1..c3, then c2 reworded and HEAD amended through the service: two
  // records, the amend newest.
  void rewrittenHistory() {
    repo_.CommitFile("a.txt", "1\n", "c1");
    c2_ = repo_.CommitFile("b.txt", "2\n", "c2");
    repo_.CommitFile("c.txt", "3\n", "c3");
    open(repo_.Root());
    const std::string id = app_->gitRepo->ID;
    auto reworded = svc_.git->RewordCommit(ctx_, id, c2_, "c2 reworded");
    ASSERT_TRUE(reworded.has_value()) << reworded.error().what();
    // the commit operation wants an identity of the repository's own
    repo_.Git({"config", "user.name", "Rewriter"});
    repo_.Git({"config", "user.email", "rewriter@example.com"});
    model::CommitRequest amend;
    amend.RepoID = id;
    amend.Message = "c3 amended";
    amend.Amend = true;
    auto amended = svc_.git->Commit(ctx_, amend);
    ASSERT_TRUE(amended.has_value())
        << apperr::CodeOf(amended.error()) << " " << amended.error().what();
  }

  void openDialog() {
    app_->openRewrites();
    host_.Drain();
    ASSERT_TRUE(app_->rewritesOpen);
    ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  }

  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const auto& e : app_->rewriteDetail.Entries) out.push_back(e.Status);
    return out;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
  testing::TempRepo repo_;
  std::string c2_;
};

TEST_F(RewritesRepoTest, AnEmptyJournalShowsNoRecord) {
  repo_.CommitFile("a.txt", "1\n", "c1");
  open(repo_.Root());
  openDialog();
  EXPECT_TRUE(app_->rewrites.empty());
  EXPECT_EQ(app_->rewriteSelected, -1);
  EXPECT_EQ(app_->rewriteDetailID, 0);
}

TEST_F(RewritesRepoTest, RealRewritesAreListedNewestFirstAndComparedByGit) {
  ASSERT_NO_FATAL_FAILURE(rewrittenHistory());
  openDialog();
  ASSERT_EQ(app_->rewrites.size(), 2u);
  EXPECT_EQ(app_->rewrites[0].Kind, "amend");
  EXPECT_EQ(app_->rewrites[1].Kind, "reword");
  EXPECT_EQ(app_->rewriteSelected, 0);
  EXPECT_EQ(app_->rewriteDetailID, app_->rewrites[0].ID);
  EXPECT_FALSE(app_->rewriteDiffLoading);

  // the amend: one commit whose message changed, as git itself prints it
  const model::Rewrite amend = app_->rewrites[0];
  const std::string raw =
      repo_.Git({"range-diff", "--no-color", "--no-dual-color", amend.OldBase + ".." + amend.OldTip,
                 amend.NewBase + ".." + amend.NewTip});
  EXPECT_EQ(app_->rewriteDetail.Raw, raw);
  EXPECT_EQ(statuses(), (std::vector<std::string>{"!"}));
  EXPECT_EQ(app_->rewriteEntrySelected, 0);

  // the reword: c2 changed, c3 the same patch on a new parent
  app_->rewriteSelected = 1;
  app_->selectRewrite(1);
  EXPECT_TRUE(app_->rewriteDiffLoading);
  EXPECT_FALSE(app_->rewriteDetailReady());
  host_.Drain();
  EXPECT_TRUE(app_->rewriteDetailReady());
  EXPECT_EQ(statuses(), (std::vector<std::string>{"!", "="}));
  EXPECT_EQ(app_->rewriteDetail.Entries[1].OldIndex, 2);
  EXPECT_EQ(app_->rewriteDetail.Entries[1].NewIndex, 2);

  // an entry opens its commit in the history's detail
  const std::string name = rewriteEntryCommit(app_->rewriteDetail.Entries[0]);
  app_->openSelectedRewriteEntry();
  host_.Drain();
  EXPECT_FALSE(app_->rewritesOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
  EXPECT_EQ(app_->gitCommitDetail.Hash.substr(0, name.size()), name);
  EXPECT_EQ(app_->gitCommitDetail.Subject, "c2 reworded");
}

TEST_F(RewritesRepoTest, OnlyTheNewestRangeDiffLands) {
  ASSERT_NO_FATAL_FAILURE(rewrittenHistory());
  openDialog();
  const model::Rewrite amend = app_->rewrites[0], reword = app_->rewrites[1];
  app_->loadRewriteDiff(reword);
  app_->loadRewriteDiff(amend);  // the reword's result is now stale
  host_.Drain();
  EXPECT_EQ(app_->rewriteDetailID, amend.ID);
  EXPECT_EQ(app_->rewriteDetail.NewRange, amend.NewBase + ".." + amend.NewTip);

  // opening again drops a range diff still running
  app_->loadRewriteDiff(reword);
  app_->openRewrites();
  host_.Drain();
  EXPECT_EQ(app_->rewriteDetailID, amend.ID);
  EXPECT_EQ(app_->rewriteDetail.NewRange, amend.NewBase + ".." + amend.NewTip);
}

TEST_F(RewritesRepoTest, ForgettingClampsTheSelectionWithoutAsking) {
  ASSERT_NO_FATAL_FAILURE(rewrittenHistory());
  openDialog();
  const model::Rewrite amend = app_->rewrites[0], reword = app_->rewrites[1];

  // the last record: the selection moves to the new last and loads it
  app_->rewriteSelected = 1;
  app_->deleteRewrite(reword.ID);
  EXPECT_FALSE(app_->confirmOpen());
  host_.Drain();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchRewritesDeleted());
  ASSERT_EQ(app_->rewrites.size(), 1u);
  EXPECT_EQ(app_->rewriteSelected, 0);
  EXPECT_EQ(app_->rewriteDetailID, amend.ID);
  EXPECT_EQ(app_->rewriteDetail.Entries.size(), 1u);

  // a second forget of the same record fails and leaves the list
  app_->deleteRewrite(reword.ID);
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "rewrite_missing");
  EXPECT_EQ(app_->rewrites.size(), 1u);

  // no selection stays none and clears the detail
  app_->rewriteSelected = -1;
  app_->deleteRewrite(amend.ID);
  host_.Drain();
  EXPECT_TRUE(app_->rewrites.empty());
  EXPECT_EQ(app_->rewriteSelected, -1);
  EXPECT_EQ(app_->rewriteDetailID, 0);
  EXPECT_TRUE(app_->rewriteDetail.Entries.empty());

  app_->openRewrites();
  host_.Drain();
  EXPECT_TRUE(app_->rewrites.empty());
}

TEST_F(RewritesRepoTest, ASwitchClosesTheDialogAndDropsItsResults) {
  ASSERT_NO_FATAL_FAILURE(rewrittenHistory());
  testing::TempRepo other;
  other.CommitFile("x.txt", "x\n", "x");
  openDialog();
  app_->loadRewrites();
  app_->loadRewriteDiff(app_->rewrites[1]);
  open(other.Root());
  EXPECT_FALSE(app_->rewritesOpen);
  EXPECT_TRUE(app_->rewrites.empty());
  EXPECT_EQ(app_->rewriteDetailID, 0);
  EXPECT_TRUE(app_->rewriteDetail.Entries.empty());
}

}  // namespace
}  // namespace larkspire::views

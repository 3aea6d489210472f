// The branch review in the whole window: a commit opens in the History tab,
// and with the real AI service and the test agent over a real repository
// cloned from a local bare "origin", the default base, a review with
// verified and unverified findings, opening a finding in the compare view
// (the history feature's), and the receipt restored in a later window and
// then found stale.

#include <gtest/gtest.h>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "service/ai/ai_repo_fixture.h"
#include "store/db.h"
#include "testing/temp_repo.h"
#include "views/branchreview/branchreview_fixture.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class BranchReviewAgentTest : public service::AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
    auto db = store::DB::Open(ctx_, scratch_.Join("app.db"));
    ASSERT_TRUE(db.has_value());
    ai_->SetBranchReviewStore(service::NewDBBranchReviewStore(*db));

    // origin: a bare repository whose HEAD names main, known to the work
    // repository with its remote HEAD.
    origin_.Git({"symbolic-ref", "HEAD", "refs/heads/main"});
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"push", "-q", "origin", "main"});
    repo_.Git({"remote", "set-head", "origin", "main"});
    repo_.Git({"checkout", "-q", "-b", "feature"});
    repo_.CommitFile("a.go", "1\n2\n3\n4\nfive\n6\n", "Spell out five");
  }
  void TearDown() override {
    windows_.clear();
    service::AIRepoFixture::TearDown();
  }

  // A window over the repository.
  App& newWindow() {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    windows_.push_back(newTestApp(&host_, config::Default(), services));
    App& app = *windows_.back();
    app.openRepo(repo_.Root());
    host_.Drain();
    EXPECT_TRUE(app.gitRepo);
    return app;
  }

  testing::TempRepo origin_{true};
  FakeHost host_;
  std::vector<std::unique_ptr<App>> windows_;
};

TEST_F(BranchReviewAgentTest, ReviewFindingsAndTheReceiptOfALaterVisit) {
  // A finding line longer than the text limit, in three-byte characters.
  std::string longLine;
  for (int i = 0; i < 120; ++i) longLine += "审";
  reply(
      "## Summary\nSmall.\n## Risks\nNone.\n## Suggested checks\nRun it.\n## Findings\n"
      "- `a.go:5` — five is spelled out\n"
      "- ../../etc/passwd.txt:1 — outside the repository\n"
      "- a.go:2-3 " +
      longLine + "\n");
  App& app = newWindow();

  app.openBranchReview();
  host_.Drain();
  ASSERT_EQ(app.branchReviewLoadErr, "");
  EXPECT_EQ(app.branchReviewBase, "origin/main");
  EXPECT_EQ(app.branchReviewBaseLabel, L::WorkbenchBranchReviewBaseDefault("origin/main"));
  EXPECT_EQ(app.branchReviewScope.Commits, 1);
  EXPECT_EQ(app.branchReviewScope.Files, 1);

  app.sendBranchReview();
  host_.Drain();
  ASSERT_FALSE(app.branchReviewBusy);
  ASSERT_EQ(app.branchReviewErrCode, "") << app.branchReviewErrText;
  EXPECT_NE(sentPrompt().find("+five"), std::string::npos);
  EXPECT_EQ(app.branchReviewOutput.rfind("## Summary", 0), 0u);
  ASSERT_EQ(app.branchReviewFindings.size(), 3u);
  const model::BranchReviewFinding verified = app.branchReviewFindings[0];
  const model::BranchReviewFinding outside = app.branchReviewFindings[1];
  EXPECT_TRUE(verified.Verified);
  EXPECT_EQ(verified.Path, "a.go");
  EXPECT_FALSE(outside.Verified);
  EXPECT_EQ(app.branchReviewUnverified, 1);
  // A long finding text is cut between characters, never inside one.
  const std::string& cut = app.branchReviewFindings[2].Text;
  EXPECT_TRUE(base::ValidUTF8(cut)) << cut;
  EXPECT_TRUE(cut.ends_with("…"));

  const model::BranchReviewReceipt receipt = app.branchReviewReceipt;
  ASSERT_EQ(receipt.Digest.size(), 64u);
  EXPECT_EQ(receipt.Base, "origin/main");
  EXPECT_EQ(receipt.HeadOID, repo_.Head());

  // The unverified citation opens nothing; the verified one the range.
  app.openBranchReviewFinding(outside);
  EXPECT_TRUE(app.branchReviewOpen);
  EXPECT_FALSE(app.compareOpen);
  app.openBranchReviewFinding(verified);
  host_.Drain();
  EXPECT_FALSE(app.branchReviewOpen);
  ASSERT_TRUE(app.compareOpen);
  EXPECT_EQ(app.compareOld, receipt.BaseOID);
  EXPECT_EQ(app.compareNew, receipt.HeadOID);
  ASSERT_EQ(app.compareFiles.size(), 1u);
  EXPECT_EQ(app.compareSelected, 0);

  // A later window shows the stored receipt without the review text, and
  // it still matches the branch.
  App& later = newWindow();
  later.openBranchReview();
  host_.Drain();
  EXPECT_EQ(later.branchReviewReceipt.Digest, receipt.Digest);
  EXPECT_EQ(later.branchReviewReceipt.HeadOID, receipt.HeadOID);
  EXPECT_EQ(later.branchReviewOutput, "");
  EXPECT_FALSE(later.branchReviewStale);

  // Once the branch moves the receipt is stale.
  repo_.CommitFile("a.go", "1\n2\n3\n4\nfive\nsix\n", "Spell out six");
  later.checkBranchReviewFreshness(true);
  host_.Drain();
  EXPECT_TRUE(later.branchReviewStale);
  EXPECT_EQ(later.toastMsg(), L::WorkbenchBranchReviewStaleToast());
}

class BranchReviewTest : public BranchReviewOn<WholeWindow> {};

TEST_F(BranchReviewTest, CommitOpensInTheHistoryTab) {
  open();
  app_->openBranchReviewCommit("   ");
  EXPECT_TRUE(app_->branchReviewOpen);
  app_->openBranchReviewCommit(" " + kHeadOID + "\n");
  EXPECT_FALSE(app_->branchReviewOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
}

}  // namespace
}  // namespace larkspire::views

// The change review with the real AI service over a real repository and
// the test agent's canned turn: a review with its receipt, a freshness
// check before and after an edit, and an evidence link opening the side
// that was reviewed.

#include <gtest/gtest.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "service/ai/ai_repo_fixture.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ReviewAgentTest : public service::AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
    chunk_.emplace("ACP_CHUNK", "5");  // the reply streams in small pieces
  }
  void TearDown() override {
    app_.reset();
    service::AIRepoFixture::TearDown();
  }

  void openWindow() {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    app_ = newTestApp(&host_, config::Default(), services);
    app_->openRepo(repo_.Root());
    host_.Drain();
    ASSERT_TRUE(app_->gitRepo);
  }

  void openAndAsk() {
    app_->openReview();
    host_.Drain();
    ASSERT_EQ(app_->reviewLoadErr, "");
    app_->reviewAsk();
    ASSERT_TRUE(app_->reviewBusy);
    host_.Drain();
    ASSERT_FALSE(app_->reviewBusy);
    ASSERT_EQ(app_->errorMsg, "");
  }

  std::string gitOut(const std::vector<std::string>& args) {
    return testing::RunGit(repo_.Root(), args).Stdout;
  }

  std::optional<testing::ScopedEnv> chunk_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(ReviewAgentTest, ReviewWithReceiptThenStaleAfterAnEdit) {
  repo_.Write("README.md", "hello\nworld\n");
  repo_.Write(".env", "TOKEN=x\n");
  repo_.Write("src/app.ts", "export const a = 1;\n");
  reply("  ## Summary\nOne small change.\n## Risks\nNone.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  const std::string head = gitOut({"rev-parse", "HEAD"});

  app_->openReview();
  host_.Drain();
  ASSERT_EQ(app_->reviewMap.Changes.size(), 3u);
  EXPECT_FALSE(app_->reviewMap.StagedOnly);
  std::vector<std::string> selected = app_->reviewSelectedPaths();
  std::ranges::sort(selected);
  EXPECT_EQ(selected, (std::vector<std::string>{"README.md", "src/app.ts"})) << "not the secret";

  app_->reviewAsk();
  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->reviewOutput, "## Summary\nOne small change.\n## Risks\nNone.");
  EXPECT_EQ(app_->reviewStream, "");
  EXPECT_EQ(app_->reviewScope.Files, 2);
  EXPECT_GT(app_->reviewScope.Bytes, 0);
  ASSERT_EQ(app_->reviewReceipt.Digest.size(), 64u);
  ASSERT_EQ(app_->reviewReceipt.Files.size(), 2u);
  EXPECT_NE(app_->reviewReceiptLine().find(app_->reviewReceipt.Digest.substr(0, 8)),
            std::string::npos);
  EXPECT_NE(sentPrompt().find("+world"), std::string::npos);
  EXPECT_EQ(sentPrompt().find("TOKEN=x"), std::string::npos) << "the secret was not sent";

  app_->reviewCheckFreshness();
  host_.Drain();
  EXPECT_FALSE(app_->reviewStale);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchReviewFreshToast());

  repo_.Write("README.md", "hello\nworld, edited\n");
  app_->reviewCheckFreshness();
  host_.Drain();
  EXPECT_TRUE(app_->reviewStale);
  EXPECT_EQ(app_->toastMsg, L::WorkbenchReviewStaleToast());

  EXPECT_EQ(gitOut({"rev-parse", "HEAD"}), head) << "nothing committed";
  EXPECT_EQ(gitOut({"diff", "--cached", "--name-only"}), "") << "nothing staged";
}

TEST_F(ReviewAgentTest, EvidenceOpensTheStagedSideItWasReviewedOn) {
  repo_.Write("README.md", "hello\nstaged line\n");
  testing::RunGit(repo_.Root(), {"add", "--", "README.md"});
  repo_.Write("README.md", "hello\nstaged line\nunstaged line\n");
  reply("## Summary\nfine\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_NO_FATAL_FAILURE(openAndAsk());
  ASSERT_TRUE(app_->reviewMap.StagedOnly);
  ASSERT_EQ(app_->reviewReceipt.Files.size(), 1u);
  const model::ReviewReceiptFile file = app_->reviewReceipt.Files[0];
  EXPECT_TRUE(file.Staged);

  app_->selectWorkbenchTab(2);
  app_->gitDiffStaged = false;
  app_->openReviewEvidence(file.Path, file.Staged);
  EXPECT_FALSE(app_->reviewOpen);
  EXPECT_EQ(app_->workbenchTab(), 1);
  host_.Drain();
  EXPECT_EQ(app_->gitSelectedPath, "README.md");
  EXPECT_TRUE(app_->gitDiffStaged);
  std::string added;
  for (const auto& h : app_->gitDiff.Hunks) {
    for (const auto& l : h.Lines) {
      if (l.Kind == '+') added += l.Text + "\n";
    }
  }
  EXPECT_EQ(added, "staged line\n") << "the index side, not the work tree's";
}

}  // namespace
}  // namespace larkspire::views

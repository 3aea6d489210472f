// The change review with the real AI service and the test agent's canned
// turn in the whole window: an evidence link opens the side that was
// reviewed in the workbench's Changes tab.

#include <gtest/gtest.h>

#include "views/review/review_agent_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

using ReviewAgentTest = ReviewAgentOn<WholeWindow>;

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

  app_->selectWorkbenchTab(WorkbenchTab::History);
  app_->gitDiffStaged = false;
  app_->openReviewEvidence(file.Path, file.Staged);
  EXPECT_FALSE(app_->reviewOpen);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::Changes);
  host_.Drain();
  EXPECT_EQ(app_->gitSelectedPath(), "README.md");
  EXPECT_TRUE(app_->gitDiffStaged);
  std::string added;
  for (const auto& h : app_->gitDiff.Hunks) {
    for (const auto& l : h.Lines) {
      if (l.Kind == '+') added += std::string(l.Text) + "\n";
    }
  }
  EXPECT_EQ(added, "staged line\n") << "the index side, not the work tree's";
}

}  // namespace
}  // namespace larkspire::views

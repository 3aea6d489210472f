// The change review with the real AI service over a real repository and
// the test agent's canned turn, on its part alone: a review with its
// receipt, and a freshness check before and after an edit.

#include <gtest/gtest.h>

#include <algorithm>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/review/review_agent_fixture.h"
#include "views/review/review_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using ReviewAgentTest = ReviewAgentOn<PartWindow<ReviewPart, registerReview>>;

// Runs the whole path twice over: select, send and receipt first, then two freshness checks around
// one edit. The steps build on each other, so a failed size check on the map or the receipt ends
// the test before later lines index into them.
TEST_F(ReviewAgentTest, ReviewWithReceiptThenStaleAfterAnEdit) {
  repo_.Write("README.md", "hello\nworld\n");
  repo_.Write(".env", "TOKEN=x\n");
  repo_.Write("src/app.ts", "export const a = 1;\n");
  // The reply has blanks in front and a newline at its end on purpose: the output compared below
  // has neither, so the finished text must have been trimmed.
  reply("  ## Summary\nOne small change.\n## Risks\nNone.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  // Taken before the review so that the last lines can show that HEAD did not move.
  const std::string head = gitOut({"rev-parse", "HEAD"});

  app_->openReview();
  host_.Drain();
  ASSERT_EQ(app_->reviewMap.Changes.size(), 3u);
  EXPECT_FALSE(app_->reviewMap.StagedOnly);
  std::vector<std::string> selected = app_->reviewSelectedPaths();
  // Sorted so that the comparison does not depend on the order of the change map.
  std::ranges::sort(selected);
  EXPECT_EQ(selected, (std::vector<std::string>{"README.md", "src/app.ts"})) << "not the secret";

  app_->reviewAsk();
  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->reviewOutput, "## Summary\nOne small change.\n## Risks\nNone.");
  EXPECT_EQ(app_->reviewStream, "");
  EXPECT_EQ(app_->reviewScope.Files, 2);
  EXPECT_GT(app_->reviewScope.Bytes, 0);
  ASSERT_EQ(app_->reviewReceipt.Digest.size(), 64u);
  ASSERT_EQ(app_->reviewReceipt.Files.size(), 2u);
  EXPECT_NE(app_->reviewReceiptLine().find(app_->reviewReceipt.Digest.substr(0, 8)),
            std::string::npos);
  // "+world" is the line added to README.md, so finding it shows that the change itself reached
  // the agent.
  EXPECT_NE(sentPrompt().find("+world"), std::string::npos);
  EXPECT_EQ(sentPrompt().find("TOKEN=x"), std::string::npos) << "the secret was not sent";

  app_->reviewCheckFreshness();
  host_.Drain();
  EXPECT_FALSE(app_->reviewStale);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchReviewFreshToast());

  // README.md is one of the files in the receipt, so this edit changes the digest that the next
  // check computes.
  repo_.Write("README.md", "hello\nworld, edited\n");
  app_->reviewCheckFreshness();
  host_.Drain();
  EXPECT_TRUE(app_->reviewStale);
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchReviewStaleToast());

  EXPECT_EQ(gitOut({"rev-parse", "HEAD"}), head) << "nothing committed";
  EXPECT_EQ(gitOut({"diff", "--cached", "--name-only"}), "") << "nothing staged";
}

}  // namespace
}  // namespace larkspire::views

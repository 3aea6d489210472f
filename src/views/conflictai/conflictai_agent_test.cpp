// The proposals with the real AI service and the test agent over a real
// merge: the agent's fenced reply becomes cards, one applied proposal
// rewrites its block, and the rest are stale until asked again.

#include <gtest/gtest.h>

#include <filesystem>

#include "locales/catalog_gen.h"
#include "service/ai/ai_repo_fixture.h"
#include "views/framework/fake_host.h"
#include "views/framework/test_fakes.h"
#include "views/threeway/conflict_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string section(const std::string& id, const std::string& body) {
  return "<<<LARKSPIRE-SUGGESTION " + id + " BEGIN>>>\n" + body + "\n<<<LARKSPIRE-SUGGESTION " +
         id + " END>>>\n";
}

class ConflictAIAgentTest : public service::AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
  }
  void TearDown() override {
    app_.reset();
    service::AIRepoFixture::TearDown();
  }
  // A window over the repository with the block resolver open on path.
  void openResolver(const std::string& path) {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    app_ = newTestApp(&host_, config::Default(), services);
    app_->openRepo(repo_.Root());
    host_.Drain();
    app_->openConflictBlocks(path);
    host_.Drain();
  }

  FakeHost host_;
  std::unique_ptr<App> app_;
};

TEST_F(ConflictAIAgentTest, AProposalAppliedToARealConflictLeavesTheRestStale) {
  ASSERT_NO_FATAL_FAILURE(mergeConflict(repo_, "f.txt", ThreeBlocks::base(),
                                        ThreeBlocks::side("-ours"), ThreeBlocks::side("-theirs")));
  openResolver("f.txt");
  ASSERT_EQ(app_->conflictBlocks.size(), 3u);
  const std::string x = app_->conflictBlocks[0].ID;
  const std::string y = app_->conflictBlocks[1].ID;
  reply("Here they are.\n" + section(x, "LARKSPIRE-NOTE: Both kept.\nx-ours\nx-theirs") +
        section(y, "y-merged"));

  app_->suggestConflictWithAI();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_EQ(app_->conflictAIErrCode, "") << app_->conflictAIErrText;
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);
  EXPECT_EQ(app_->conflictAISuggestions[0].Note, "Both kept.");
  EXPECT_EQ(app_->conflictAIEdits[0], "x-ours\nx-theirs");
  EXPECT_EQ(app_->conflictAIUnparsed, std::vector<std::string>{app_->conflictBlocks[2].ID});
  EXPECT_EQ(app_->conflictAIScope.Blocks, 3);
  EXPECT_GT(app_->conflictAIScope.Bytes, 0);
  EXPECT_EQ(app_->conflictAIReceipt.Digest.size(), 64u);
  EXPECT_NE(sentPrompt().find("- path: f.txt"), std::string::npos) << sentPrompt();

  // The file as it is: nothing stale on a reload.
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 2u);

  app_->applyConflictAISuggestion(0);
  host_.Drain();
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(repo_.Read("f.txt").substr(0, 22), "1\nx-ours\nx-theirs\n2\n3\n");
  EXPECT_EQ(app_->toastMsg, L::WorkbenchConflictAIApplied());
  EXPECT_EQ(app_->conflictBlocks.size(), 2u);
  EXPECT_TRUE(app_->conflictAIStale);
  ASSERT_EQ(app_->conflictAISuggestions.size(), 1u);
  EXPECT_FALSE(app_->conflictAICanApply(0)) << "the rest waits for a new request";

  // The service's digest tells the same on a reload.
  app_->openConflictBlocks("f.txt");
  host_.Drain();
  EXPECT_TRUE(app_->conflictAIStale);
}

// A block whose text looks like it holds a token: the user is asked first,
// with the file named; declining sends the agent nothing, Send anyway sends
// the block.
TEST_F(ConflictAIAgentTest, ASecretInABlockAsksBeforeTheAgentGetsIt) {
  const std::string token = "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz";
  ASSERT_NO_FATAL_FAILURE(
      mergeConflict(repo_, "deploy.env", "A=1\nB=2\n", "A=1\n" + token + "\n", "A=1\nB=3\n"));
  openResolver("deploy.env");
  ASSERT_EQ(app_->conflictBlocks.size(), 1u);
  reply(section(app_->conflictBlocks[0].ID, "A=1\nB=3"));

  app_->suggestConflictWithAI();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_TRUE(app_->confirmOpen);
  ASSERT_EQ(app_->confirmKind, "ai-conflict-secret");
  auto asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->title, L::WorkbenchAISecretTitle());
  EXPECT_EQ(asked->message, L::WorkbenchAISecretMessage("deploy.env"));
  EXPECT_EQ(asked->action, L::WorkbenchAISecretSend());
  EXPECT_FALSE(std::filesystem::exists(promptPath()))
      << "the agent got the blocks before the user was asked";

  app_->confirmCancel();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  EXPECT_FALSE(std::filesystem::exists(promptPath())) << "the agent got the blocks after a decline";
  EXPECT_TRUE(app_->conflictAISuggestions.empty());
  EXPECT_EQ(app_->errorMsg, "");

  app_->suggestConflictWithAI();
  host_.Drain();
  ASSERT_EQ(app_->confirmKind, "ai-conflict-secret");
  app_->confirmAccept();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_EQ(app_->conflictAIErrCode, "") << app_->conflictAIErrText;
  EXPECT_NE(sentPrompt().find(token), std::string::npos) << sentPrompt();
  ASSERT_EQ(app_->conflictAISuggestions.size(), 1u);
  EXPECT_EQ(app_->conflictAIEdits[0], "A=1\nB=3");
}

}  // namespace
}  // namespace larkspire::views

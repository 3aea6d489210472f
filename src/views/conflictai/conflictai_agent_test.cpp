// The proposals on their part alone with the real AI service and the test
// agent over a real merge: a block that looks secret asks before the agent
// gets it.

#include <gtest/gtest.h>

#include <filesystem>

#include "locales/catalog_gen.h"
#include "views/conflictai/confirms.h"
#include "views/conflictai/conflictai_agent_fixture.h"
#include "views/conflictai/conflictai_part.h"
#include "views/framework/confirm.h"
#include "views/session/part_fixture.h"
#include "views/threeway/conflict_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using ConflictAIAgentTest = ConflictAIAgentOn<PartWindow<ConflictAIPart, registerConflictAI>>;

// A block whose text looks like it holds a token: the user is asked first,
// with the file named; declining sends the agent nothing, Send anyway sends
// the block.
TEST_F(ConflictAIAgentTest, ASecretInABlockAsksBeforeTheAgentGetsIt) {
  const std::string token = "GITHUB_TOKEN=ghp_0123456789abcdefghijklmnopqrstuvwxyz";
  ASSERT_NO_FATAL_FAILURE(
      mergeConflict(repo_, "deploy.env", "A=1\nB=2\n", "A=1\n" + token + "\n", "A=1\nB=3\n"));
  openResolver("deploy.env");
  ASSERT_EQ(blocks().size(), 1u);
  reply(section(blocks()[0].ID, "A=1\nB=3"));

  app_->suggestConflictWithAI();
  host_.Drain();
  EXPECT_FALSE(app_->conflictAIBusy);
  ASSERT_TRUE(app_->confirmOpen());
  ASSERT_TRUE(app_->confirming<conflictai::ConfirmAIConflictSecret>());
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
  EXPECT_EQ(app_->errorMsg(), "");

  app_->suggestConflictWithAI();
  host_.Drain();
  ASSERT_TRUE(app_->confirming<conflictai::ConfirmAIConflictSecret>());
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

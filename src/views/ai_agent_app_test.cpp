// The rail's roads with the real AI service over a real repository and the
// test agent's canned turn, in the whole window: a draft from the
// confirmation to Use in the workbench's message box, and an explanation of
// the diff the workbench loaded, behind the secret guard.

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/temp_repo.h"
#include "views/framework/confirm.h"
#include "views/framework/test_fakes.h"
#include "views/session/ai_agent_window_fixture.h"

namespace larkspire::views {
namespace {

class AIAgentRailTest : public AIAgentWindowOn<WholeWindow> {
 protected:
  AIAgentRailTest() : AIAgentWindowOn("7") {}  // the reply streams in small pieces
};

TEST_F(AIAgentRailTest, DraftFromTheRailFillsTheBoxAndStagesNothing) {
  repo_.Write("src/parser.c", "int parse(const char* text);\n");
  testing::RunGit(repo_.Root(), {"add", "--", "src/parser.c"});
  repo_.Write("notes.txt", "left unstaged\n");
  reply("feat(parser): declare parse\n\nThe configuration is read once.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  const std::string head = gitOut({"rev-parse", "HEAD"});

  app_->requestAICommit();
  host_.Drain();
  ASSERT_TRUE(app_->aiScopeReady);
  EXPECT_EQ(app_->aiScope.Files, 1);
  EXPECT_GT(app_->aiScope.Bytes, 0);
  app_->confirmAccept();
  host_.Drain();

  EXPECT_FALSE(app_->aiBusy);
  EXPECT_EQ(app_->errorMsg, "");
  EXPECT_EQ(app_->aiPreview, "feat(parser): declare parse\n\nThe configuration is read once.");
  EXPECT_NE(sentPrompt().find("+int parse(const char* text);"), std::string::npos) << sentPrompt();
  EXPECT_EQ(sentPrompt().find("left unstaged"), std::string::npos) << "the staged changes only";

  app_->gitCommitMessage = "typed";
  app_->useAISuggestion();
  EXPECT_EQ(app_->gitCommitMessage,
            "feat(parser): declare parse\n\nThe configuration is read once.");
  EXPECT_EQ(gitOut({"diff", "--cached", "--name-only"}), "src/parser.c\n");
  EXPECT_EQ(gitOut({"rev-parse", "HEAD"}), head) << "nothing committed";
}

TEST_F(AIAgentRailTest, ExplainAsksBeforeSendingASecret) {
  repo_.Write("app.cfg", "name=x\npassword=hunter2\n");
  reply("  It adds a password to the configuration.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  app_->reselectGitPath("app.cfg", false);
  app_->loadGitDiff();
  host_.Drain();
  ASSERT_EQ(app_->gitSelectedPath, "app.cfg");
  ASSERT_FALSE(app_->gitDiff.Hunks.empty());

  app_->aiExplain();
  EXPECT_EQ(app_->confirmKind, "ai-explain-secret");
  host_.Drain();
  EXPECT_FALSE(std::filesystem::exists(promptPath())) << "nothing sent before the answer";

  app_->confirmAccept();
  EXPECT_TRUE(app_->aiOpen);
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_NE(app_->aiOutput.find("It adds a password to the configuration."), std::string::npos);
  EXPECT_NE(sentPrompt().find("password=hunter2"), std::string::npos);
}

}  // namespace
}  // namespace larkspire::views

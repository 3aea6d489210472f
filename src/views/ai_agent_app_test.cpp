// The rail's roads with the real AI service over a real repository and the
// test agent's canned turn, in the whole window: a draft from the
// confirmation to Use in the workbench's message box, and an explanation of
// the diff the workbench loaded, behind the secret guard.

#include <gtest/gtest.h>

#include <filesystem>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/ai/ai_part.h"
#include "views/ai/confirms.h"
#include "views/framework/confirm.h"
#include "views/framework/format.h"
#include "views/session/ai_agent_window_fixture.h"
#include "views/test_fakes.h"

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
  EXPECT_EQ(app_->errorMsg(), "");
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
  ASSERT_EQ(app_->gitSelectedPath(), "app.cfg");
  ASSERT_FALSE(app_->gitDiff.Hunks.empty());

  app_->aiExplain();
  host_.Drain();
  EXPECT_TRUE(app_->confirming<ai::ConfirmAIExplainSecret>());
  EXPECT_FALSE(std::filesystem::exists(promptPath())) << "nothing sent before the answer";

  app_->confirmAccept();
  EXPECT_TRUE(app_->aiOpen);
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_NE(app_->aiOutput.find("It adds a password to the configuration."), std::string::npos);
  EXPECT_NE(sentPrompt().find("password=hunter2"), std::string::npos);
}

// Replies of megabytes, streamed in large pieces.
class AIAgentLongReplyTest : public AIAgentWindowOn<WholeWindow> {
 protected:
  AIAgentLongReplyTest() : AIAgentWindowOn("1048576") {}

  // A draft of the staged change, from the confirmation to its end.
  void draft() {
    app_->requestAICommit();
    host_.Drain();
    ASSERT_TRUE(app_->aiScopeReady);
    app_->confirmAccept();
    host_.Drain();
    ASSERT_FALSE(app_->aiBusy);
  }
};

// A suggestion of a megabyte on one line: Use writes its first 64 KiB into
// the message box and says that it was cut.
TEST_F(AIAgentLongReplyTest, UseTakesABoundedMessageAndSaysItWasCut) {
  repo_.Write("a.txt", "a\n");
  testing::RunGit(repo_.Root(), {"add", "--", "a.txt"});
  std::string line;
  while (line.size() < (size_t{1} << 20)) line += "feat: ünïcode words ";
  reply(line);
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_NO_FATAL_FAILURE(draft());
  ASSERT_EQ(app_->aiPreview, base::TrimSpace(line));

  app_->useAISuggestion();
  EXPECT_TRUE(app_->aiPreview.empty());
  EXPECT_LE(app_->gitCommitMessage.size(), kAIUseBytes);
  EXPECT_GT(app_->gitCommitMessage.size(), kAIUseBytes - 4) << "cut at a character boundary";
  EXPECT_TRUE(line.starts_with(app_->gitCommitMessage));
  EXPECT_EQ(app_->toastMsg(), locales::WorkbenchAIUsedCut(formatBytes(kAIUseBytes)));
}

// A reply past what the client takes: nothing of it is offered, and the
// banner says the reply was too long, not that the agent failed to answer.
TEST_F(AIAgentLongReplyTest, AnOverlongReplyLeavesNoSuggestionAndSaysWhy) {
  repo_.Write("a.txt", "a\n");
  testing::RunGit(repo_.Root(), {"add", "--", "a.txt"});
  reply(std::string((size_t{17} << 20), 'y'));
  ASSERT_NO_FATAL_FAILURE(openWindow());
  ASSERT_NO_FATAL_FAILURE(draft());
  EXPECT_EQ(app_->aiPreview, "");
  EXPECT_EQ(app_->errorCode(), "ai_protocol");
  EXPECT_EQ(app_->errorMsg(), locales::ErrorsAIReplyTooLong());
}

}  // namespace
}  // namespace larkspire::views

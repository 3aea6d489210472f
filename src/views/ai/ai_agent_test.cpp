// The rail's roads with the real AI service over a real repository and the
// test agent's canned turn: a draft from the confirmation to Use, and an
// explanation behind the secret guard.

#include <gtest/gtest.h>

#include <filesystem>

#include "service/ai/ai_repo_fixture.h"
#include "testing/temp_repo.h"
#include "views/framework/confirm.h"
#include "views/framework/fake_host.h"
#include "views/framework/test_fakes.h"

namespace larkspire::views {
namespace {

// Joins the real AI and Git services of the base fixture to an app on a fake host. A test writes
// files and the agent's reply first, then calls openWindow, and drains the host after each step
// that starts work.
class AIAgentRailTest : public service::AIRepoFixture {
 protected:
  void SetUp() override {
    LARKSPIRE_REQUIRE_NODE_PEERS();
    // A fatal failure in a called function returns from that function only; the macro makes SetUp
    // stop as well.
    ASSERT_NO_FATAL_FAILURE(service::AIRepoFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(useAgent());
    chunk_.emplace("ACP_CHUNK", "7");  // the reply streams in small pieces
  }
  void TearDown() override {
    // The app goes before the base fixture is torn down, because it was given that fixture's git_
    // and ai_.
    app_.reset();
    service::AIRepoFixture::TearDown();
  }

  // The window over the repository, after files were changed.
  void openWindow() {
    service::Services services;
    services.Git = git_;
    services.AI = ai_;
    app_ = newTestApp(&host_, config::Default(), services);
    app_->openRepo(repo_.Root());
    // Runs the work openRepo started; the repository and its status are checked only after it.
    host_.Drain();
    ASSERT_TRUE(app_->gitRepo);
    ASSERT_TRUE(app_->gitStatus);
  }

  std::string gitOut(const std::vector<std::string>& args) {
    return testing::RunGit(repo_.Root(), args).Stdout;
  }

  std::optional<testing::ScopedEnv> chunk_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

// Has one staged and one unstaged file, so that a draft that took in too much would show in the
// scope, in the prompt or in the index.
TEST_F(AIAgentRailTest, DraftFromTheRailFillsTheBoxAndStagesNothing) {
  repo_.Write("src/parser.c", "int parse(const char* text);\n");
  testing::RunGit(repo_.Root(), {"add", "--", "src/parser.c"});
  repo_.Write("notes.txt", "left unstaged\n");
  reply("feat(parser): declare parse\n\nThe configuration is read once.\n");
  ASSERT_NO_FATAL_FAILURE(openWindow());
  const std::string head = gitOut({"rev-parse", "HEAD"});

  app_->requestAICommit();
  host_.Drain();
  // The confirmation's action starts a draft only once the scope is measured, hence the Drain
  // before this and the accept after it.
  ASSERT_TRUE(app_->aiScopeReady);
  EXPECT_EQ(app_->aiScope.Files, 1);
  EXPECT_GT(app_->aiScope.Bytes, 0);
  app_->confirmAccept();
  host_.Drain();

  EXPECT_FALSE(app_->aiBusy);
  EXPECT_EQ(app_->errorMsg, "");
  // The reply's last newline is gone, while the blank line between subject and body stays.
  EXPECT_EQ(app_->aiPreview, "feat(parser): declare parse\n\nThe configuration is read once.");
  EXPECT_NE(sentPrompt().find("+int parse(const char* text);"), std::string::npos) << sentPrompt();
  EXPECT_EQ(sentPrompt().find("left unstaged"), std::string::npos) << "the staged changes only";

  // Text already in the box shows that Use replaces it and does not append.
  app_->gitCommitMessage = "typed";
  app_->useAISuggestion();
  EXPECT_EQ(app_->gitCommitMessage,
            "feat(parser): declare parse\n\nThe configuration is read once.");
  // The index still lists just the file staged by the test, so notes.txt was not added along the
  // way.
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
  // Checked before Drain: the question is up as soon as aiExplain returns.
  EXPECT_EQ(app_->confirmKind, "ai-explain-secret");
  host_.Drain();
  // The agent's prompt file is the evidence here: after Drain has run what was pending, its
  // absence means that no prompt reached the agent.
  EXPECT_FALSE(std::filesystem::exists(promptPath())) << "nothing sent before the answer";

  // Accepting opens the modal at once, while the reply arrives only with the next Drain.
  app_->confirmAccept();
  EXPECT_TRUE(app_->aiOpen);
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_NE(app_->aiOutput.find("It adds a password to the configuration."), std::string::npos);
  // Once the user agrees, the prompt goes out with the password in it, not masked.
  EXPECT_NE(sentPrompt().find("password=hunter2"), std::string::npos);
}

}  // namespace
}  // namespace larkspire::views

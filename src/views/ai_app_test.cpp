// The AI rail in the whole window, where it crosses into other features:
// Use fills the workbench's commit message box, an explanation reads the
// diff and side the workbench shows, the rail and the queue drawer close
// each other, the history block opens a commit in the history, and the
// rail's place depends on the project rail's room.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/ai/ai_rail_fixture.h"
#include "views/ai/confirms.h"
#include "views/ai/requests.h"
#include "views/framework/confirm.h"
#include "views/framework/fake_host.h"
#include "views/framework/format.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

using AIRailTest = AIRailOn<WholeWindow>;

TEST_F(AIRailTest, DraftFromConfirmationToUse) {
  ai_->events = {{.Kind = "tool", .Text = {}, .Title = " Reading diff ", .Status = "running"},
                 message("feat: add"),
                 message(" parser\n")};
  ai_->reply = "\n  feat: add parser\n\nbody\n  ";
  app_->gitCommitMessage = "typed by hand";

  app_->requestAICommit();
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<ai::ConfirmAICommit>());
  auto measuring = pendingConfirm(*app_, false);
  ASSERT_TRUE(measuring);
  EXPECT_EQ(measuring->message, L::WorkbenchAIScopeMeasuring());
  EXPECT_FALSE(measuring->actionEnabled);
  app_->confirmAccept();  // ignored while measuring
  EXPECT_TRUE(app_->confirmOpen());
  EXPECT_FALSE(app_->aiBusy);

  host_.Drain();
  auto ready = pendingConfirm(*app_, false);
  ASSERT_TRUE(ready);
  EXPECT_TRUE(ready->actionEnabled);
  EXPECT_EQ(ready->message, L::WorkbenchAIPreviewMessage(2, formatBytes(2048)));
  EXPECT_EQ(ready->note, aiScopeNote(app_->aiScope));

  app_->confirmAccept();
  EXPECT_TRUE(app_->aiRailOpen);
  EXPECT_TRUE(app_->aiBusy);
  ASSERT_FALSE(host_.tasks.empty());
  EXPECT_EQ(host_.tasks.back(), "ai.rail-draft");
  // The events wait for the main thread; one posted step takes them all.
  EXPECT_EQ(host_.Posted(), 1u);
  host_.RunOne();
  EXPECT_EQ(app_->aiStatus, "Reading diff");
  EXPECT_EQ(app_->aiStreamText(), "feat: add parser\n");

  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_TRUE(app_->aiStreamText().empty());
  EXPECT_EQ(app_->aiPreview, "feat: add parser\n\nbody");
  EXPECT_EQ(ai_->drafted, (std::vector<std::string>{"/src/one"}));

  // The commit bar's Use and Discard are commands.
  app_->requests.ask(ai::UseSuggestion{});
  EXPECT_EQ(app_->gitCommitMessage, "feat: add parser\n\nbody");
  EXPECT_TRUE(app_->aiPreview.empty());
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchAIUsed());
  app_->aiPreview = "another draft";
  ++app_->aiPreviewRevision;
  app_->requests.ask(ai::DiscardSuggestion{});
  EXPECT_TRUE(app_->aiPreview.empty());
  EXPECT_EQ(app_->gitCommitMessage, "feat: add parser\n\nbody") << "a discarded draft stays out";
}

TEST_F(AIRailTest, ExplainAsksFirstWhenTheDiffLooksSecret) {
  ai_->reply = "\n  It renames a field.  \n";
  app_->selectPath("src/app.cfg");
  app_->gitDiffStaged = true;

  // Nothing that looks secret: no question.
  app_->gitDiff = diffOf("src/app.cfg", {{'-', "name=old"}, {'+', "name=x"}});
  app_->aiExplain();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_TRUE(app_->aiOpen);
  host_.Drain();
  EXPECT_EQ(app_->aiOutput, "\n  It renames a field.  \n") << "an explanation is kept as sent";
  ASSERT_EQ(ai_->explained.size(), 1u);
  const model::DiffRequest& req = ai_->explained[0];
  EXPECT_EQ(req.RepoID, "/src/one");
  EXPECT_EQ(req.Path, "src/app.cfg");
  EXPECT_TRUE(req.Staged);
  EXPECT_EQ(req.Context, 3);
  EXPECT_FALSE(req.NoTruncate);

  // The service finds a secret in what it would send: the danger
  // confirmation, then Send anyway sends what the user was asked about.
  app_->aiOpen = false;
  ai_->secretDigest = "d1";
  ai_->secrets = {"src/app.cfg"};
  app_->aiExplain();
  host_.Drain();
  EXPECT_TRUE(app_->confirming<ai::ConfirmAIExplainSecret>());
  EXPECT_FALSE(app_->aiOpen);
  EXPECT_EQ(app_->errorCode(), "") << "asking is no failure";
  auto view = pendingConfirm(*app_, false);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->destructive);
  EXPECT_EQ(view->message, L::WorkbenchAISecretMessage("src/app.cfg"));
  EXPECT_EQ(ai_->explained.size(), 1u) << "nothing sent before the answer";
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(ai_->explained.size(), 2u);
  EXPECT_TRUE(app_->aiOpen);
}

TEST_F(AIRailTest, TheRailAndTheDrawerAreNeverOpenTogether) {
  app_->queueOpen = true;
  app_->toggleAIRail();
  EXPECT_TRUE(app_->aiRailOpen);
  EXPECT_FALSE(app_->queueOpen);
  app_->toggleQueue();
  EXPECT_FALSE(app_->aiRailOpen);
}

TEST_F(AIRailTest, HistoryBlockOpensTheCommit) {
  for (int i = 0; i < 5; ++i) {
    model::CommitInfo c;
    c.Hash = std::string(40, char('a' + i));
    app_->gitHistory.push_back(c);
  }
  app_->openAIHistoryCommit(2);
  EXPECT_EQ(app_->workbenchTab(), WorkbenchTab::History);
  EXPECT_EQ(app_->gitCommitSelected, 2);
  app_->openAIHistoryCommit(9);  // past the list: nothing
  EXPECT_EQ(app_->gitCommitSelected, 2);
}

TEST(AIRailPlace, InlineFrom1280BesideTheProjectRail) {
  struct Case {
    const char* name;
    bool open, projects, collapsed;
    float window;
    AIRailPlace want;
  } cases[] = {
      {"closed", false, true, false, 2000, AIRailPlace::Hidden},
      {"1280 beside the rail", true, true, false, 1500, AIRailPlace::Inline},
      {"1279 beside the rail", true, true, false, 1499, AIRailPlace::Overlay},
      {"collapsed rail", true, true, true, 1332, AIRailPlace::Inline},
      {"collapsed rail, narrower", true, true, true, 1331, AIRailPlace::Overlay},
      {"no projects service", true, false, false, 1280, AIRailPlace::Inline},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    auto app = newRailApp(&host, c.projects, c.collapsed);
    app->aiRailOpen = c.open;
    EXPECT_EQ(aiRailPlace(*app, c.window - repoRailWidth(*app)), c.want);
  }
}

}  // namespace
}  // namespace larkspire::views

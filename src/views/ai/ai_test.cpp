// The AI rail's view state on its part alone: the scope note, the secret
// guard, and the draft and explanation roads with an agent service that
// answers from a script (the service's own tests run the real agent). What
// crosses into other features runs in the whole window (ai_app_test.cpp).

#include <gtest/gtest.h>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "model/secrets.h"
#include "views/ai/ai_part.h"
#include "views/ai/ai_rail_fixture.h"
#include "views/ai/confirms.h"
#include "views/ai/requests.h"
#include "views/framework/confirm.h"
#include "views/framework/dialogs.h"
#include "views/framework/fake_host.h"
#include "views/framework/format.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

TEST(AIScopeNote, SentencesInOrder) {
  const std::string excluded = L::WorkbenchAIScopeExcluded();
  const std::string fields = L::WorkbenchAIScopeFields();
  const std::string boundary = L::WorkbenchAIScopeReadBoundary();
  struct Case {
    const char* name;
    model::AIScope scope;
    std::string want;
  } cases[] = {
      {"nothing cut: three sentences",
       {.Files = 3,
        .Bytes = 900,
        .Binary = 2,
        .Conflicts = 1,
        .Truncated = false,
        .FilesLimit = 40,
        .BytesLimit = 98'304},
       excluded + " " + fields + " " + boundary},
      {"cut: the caps third",
       {.Files = 40, .Bytes = 98'304, .Truncated = true, .FilesLimit = 40, .BytesLimit = 98'304},
       excluded + " " + fields + " " + L::WorkbenchAIScopeCapped("40", "96.0 KB") + " " + boundary},
      {"small caps in bytes",
       {.Truncated = true, .FilesLimit = 1, .BytesLimit = 512},
       excluded + " " + fields + " " + L::WorkbenchAIScopeCapped("1", "512 B") + " " + boundary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(aiScopeNote(c.scope), c.want);
  }
}

TEST(SecretGuard, Markers) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"-----BEGIN PRIVATE KEY-----", true},
      {"-----BEGIN RSA PRIVATE KEY-----", true},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", true},
      {"export AWS_SECRET_ACCESS_KEY", true},
      {"API_KEY=abc", true},
      {"apikey=abc", true},
      {"secret_key=abc", true},
      {"-----BEGIN CERTIFICATE-----", true},
      {"token: xoxb-1234", true},
      {"xoxp-5678", true},
      {"GHP_abcdef", true},
      {"gho_abcdef", true},
      {"sk-proj-abc", true},
      {"sk_live_abc", true},
      {"PassWord=hunter2", true},
      {"passwd=x", true},
      // near misses
      {"api_key = spaced", false},
      {"password: yaml", false},
      {"-----BEGIN", false},
      {"sk_test_abc", false},
      {"the keyboard is fine", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(model::TextLooksSecretive(c.text), c.want);
  }
}

TEST(SecretGuard, EveryLineSentThenThePath) {
  struct Case {
    const char* name;
    model::Diff diff;
    bool want;
  } cases[] = {
      {"a removed secret only", diffOf("app.cfg", {{'-', "password=old"}, {'+', "x"}}), true},
      {"an added secret", diffOf("app.cfg", {{'+', "PASSWORD=new"}}), true},
      {"a context secret", diffOf("app.cfg", {{' ', "api_key=kept"}, {'+', "x"}}), true},
      {"the path", diffOf("keys/password=.txt", {{'+', "x"}}), true},
      {"nothing", diffOf("main.c", {{'+', "int main() {}"}}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(model::DiffLooksSecretive(c.diff), c.want);
  }
}

using AIRailTest = AIRailOn<PartWindow<AIPart, registerAI>>;

// Changes whose text looks secret turn the confirmation into a warning that
// names the files: declining sends nothing, and the rail's Retry measures
// and asks again.
TEST_F(AIRailTest, ASecretInTheChangesAsksBeforeADraft) {
  ai_->scope = model::AIScope{.Files = 2, .Bytes = 2048, .Secrets = {"deploy.env", "a.pem"}};
  ai_->reply = "chore: deploy";
  app_->requestAICommit();
  host_.Drain();
  EXPECT_TRUE(app_->confirming<ai::ConfirmAICommitSecret>());
  auto asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_TRUE(asked->destructive);
  EXPECT_EQ(asked->title, L::WorkbenchAISecretTitle());
  EXPECT_EQ(asked->message, L::WorkbenchAISecretMessage("deploy.env\u201d, \u201ca.pem"));
  EXPECT_EQ(asked->action, L::WorkbenchAISecretSend());
  app_->confirmCancel();
  host_.Drain();
  EXPECT_TRUE(ai_->drafted.empty());
  EXPECT_FALSE(app_->aiBusy);

  app_->requestAICommit();
  host_.Drain();
  ASSERT_TRUE(app_->confirming<ai::ConfirmAICommitSecret>());
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(ai_->drafted.size(), 1u);
  EXPECT_EQ(app_->aiPreview, "chore: deploy");

  app_->retryAISuggestion();
  host_.Drain();
  EXPECT_EQ(ai_->prepared.size(), 3u);
  EXPECT_TRUE(app_->confirming<ai::ConfirmAICommitSecret>());
  EXPECT_EQ(ai_->drafted.size(), 1u);
  app_->confirmCancel();

  ai_->scope = model::AIScope{.Files = 2, .Bytes = 2048};
  app_->retryAISuggestion();
  host_.Drain();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_EQ(ai_->drafted.size(), 2u);
}

TEST_F(AIRailTest, DraftGuards) {
  struct Case {
    const char* name;
    bool configured;
    int64_t staged, unstaged;
    std::string code, msg;
  } cases[] = {
      {"no agent", false, 1, 0, "ai_unconfigured", L::ErrorsAIUnconfigured()},
      {"nothing changed", true, 0, 0, "", L::WorkbenchNothingStaged()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ai_->configured = c.configured;
    app_->gitStatus->Staged = c.staged;
    app_->gitStatus->Unstaged = c.unstaged;
    app_->clearError();
    app_->requestAICommit();
    EXPECT_FALSE(app_->confirmOpen());
    EXPECT_EQ(app_->errorCode(), c.code);
    EXPECT_EQ(app_->errorMsg(), c.msg);
    app_->generateAISuggestion();
    EXPECT_FALSE(app_->aiBusy);
  }
  EXPECT_TRUE(ai_->prepared.empty());
  EXPECT_TRUE(ai_->drafted.empty());
}

TEST_F(AIRailTest, UnstagedChangesAloneStillDraft) {
  app_->gitStatus->Staged = 0;
  app_->gitStatus->Unstaged = 3;
  confirmDraft();
  host_.Drain();
  EXPECT_EQ(ai_->drafted.size(), 1u);
}

TEST_F(AIRailTest, AFailedMeasurementClosesTheConfirmation) {
  ai_->scope = base::Fail(apperr::New(apperr::codes::AIUnconfigured, "ai.commit-scope", "x"));
  app_->requestAICommit();
  host_.Drain();
  EXPECT_FALSE(app_->confirmOpen());
  EXPECT_FALSE(app_->aiScopeReady);
  EXPECT_EQ(app_->errorCode(), "ai_unconfigured");
  EXPECT_TRUE(ai_->drafted.empty());
}

TEST_F(AIRailTest, Outcomes) {
  struct Case {
    const char* name;
    std::string reply;
    base::Err err;
    std::string preview, code;
  } cases[] = {
      {"blank success leaves no suggestion", " \n ", {}, "", ""},
      {"partial text of a failure becomes the suggestion", " fix: half ",
       apperr::New(apperr::codes::AITimeout, "ai.prompt", "timed out"), "fix: half", "ai_timeout"},
      {"a failure without text", "", apperr::New(apperr::codes::AIProtocol, "ai.prompt", "x"), "",
       "ai_protocol"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app_->aiPreview.clear();
    app_->clearError();
    ai_->reply = c.reply;
    ai_->replyErr = c.err;
    app_->generateAISuggestion();
    host_.Drain();
    EXPECT_FALSE(app_->aiBusy);
    EXPECT_EQ(app_->aiPreview, c.preview);
    EXPECT_EQ(app_->errorCode(), c.code);
  }
}

class AIRailThreadsTest : public AIRailTest {
 protected:
  AIRailThreadsTest() : AIRailTest(FakeHost::Run::Deferred) {}
};

TEST_F(AIRailThreadsTest, SwitchingRepositoryMidDraftDropsTheResult) {
  ai_->reply = "feat: old repository";
  app_->aiPreview = "an earlier suggestion";
  app_->generateAISuggestion();
  // Another repository becomes current while the draft runs.
  show("/src/two");
  app_->repoEvents.publishClosed();
  EXPECT_TRUE(app_->aiPreview.empty()) << "the shown suggestion goes at once";
  EXPECT_TRUE(app_->aiBusy);
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_TRUE(app_->aiPreview.empty());
  EXPECT_TRUE(app_->errorMsg().empty());
}

TEST_F(AIRailThreadsTest, EventsOfATurnWhoseRepositoryWentAreDropped) {
  ai_->events = {{.Kind = "tool", .Text = {}, .Title = "Reading diff", .Status = {}},
                 message("feat: old repository")};
  app_->generateAISuggestion();
  show("/src/two");
  app_->repoEvents.publishClosed();
  ASSERT_TRUE(host_.RunOne());  // the work plays its events; the step that takes them runs
  EXPECT_EQ(app_->aiStatus, "");
  EXPECT_TRUE(app_->aiStreamChunks.empty());
  EXPECT_TRUE(app_->aiBusy);
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
}

TEST_F(AIRailThreadsTest, CancelEndsTheTurnAndItsLateEventsStayOut) {
  ai_->hold = true;
  ai_->events = {message("first turn")};
  app_->generateAISuggestion();
  ASSERT_TRUE(app_->aiCancel);
  // The work runs on the test's thread at the next RunOne: it plays the
  // event, then waits for the cancel, which the context's hook delivers.
  app_->requests.ask(ai::CancelTurn{});
  EXPECT_EQ(app_->aiStatus, L::WorkbenchAICancelling());
  host_.Drain();
  EXPECT_FALSE(app_->aiBusy);
  EXPECT_EQ(app_->errorCode(), "cancelled");
  EXPECT_TRUE(app_->aiPreview.empty());

  // An event of the cancelled turn that comes late never joins the next.
  const service::AIEventFunc late = ai_->lastOn;
  ASSERT_TRUE(late);
  ai_->hold = false;
  ai_->events = {message("second")};
  ai_->reply = "second";
  app_->generateAISuggestion();
  late(message("LATE"));
  host_.RunOne();  // the work plays "second"; the step that takes its events runs
  EXPECT_EQ(app_->aiStreamText(), "second");
  host_.Drain();
  EXPECT_EQ(app_->aiPreview, "second");
}

TEST_F(AIRailTest, ManyChunksJoinIncrementally) {
  app_->aiBusy = true;
  std::string want;
  for (int i = 0; i < 1000; ++i) {
    app_->applyAIEvent(message(std::to_string(i)));
    want += std::to_string(i);
    if (i % 100 == 0) {
      EXPECT_EQ(app_->aiStreamText(), want);
    }
  }
  EXPECT_EQ(app_->aiStreamText(), want);
  EXPECT_EQ(app_->aiStreamChunks.size(), 1000u);
}

TEST_F(AIRailTest, EventKinds) {
  struct Case {
    model::AIEvent event;
    std::string status;
  } cases[] = {
      {{.Kind = "tool", .Text = {}, .Title = "", .Status = " pending "}, "pending"},
      {{.Kind = "tool", .Text = {}, .Title = " ", .Status = ""}, "was"},
      {{.Kind = "thought", .Text = " thinking ", .Title = {}, .Status = {}}, "thinking"},
      {{.Kind = "thought", .Text = "  ", .Title = {}, .Status = {}}, "was"},
      {{.Kind = "plan", .Text = "step", .Title = "t", .Status = "s"}, "was"},
  };
  for (const Case& c : cases) {
    app_->aiStatus = "was";
    app_->applyAIEvent(c.event);
    EXPECT_EQ(app_->aiStatus, c.status);
    EXPECT_TRUE(app_->aiStreamChunks.empty());
  }
}

TEST_F(AIRailTest, ExplainGuards) {
  app_->aiExplain();  // no selected path
  EXPECT_FALSE(app_->aiOpen);
  app_->selectPath("a.txt");
  ai_->configured = false;
  app_->aiExplain();
  EXPECT_EQ(app_->errorCode(), "ai_unconfigured");
  EXPECT_FALSE(app_->aiOpen);
  EXPECT_TRUE(ai_->explained.empty());
}

TEST_F(AIRailThreadsTest, TheModalsCloseButtonCancelsTheFramesDoesNot) {
  ai_->hold = true;
  ai_->reply = "partial";
  app_->selectPath("a.txt");
  app_->aiExplain();
  ASSERT_TRUE(app_->aiOpen);
  dialogEntry(*app_, kAIExplainDialog)->close();  // the frame's ×
  EXPECT_FALSE(app_->aiOpen);
  EXPECT_TRUE(app_->aiBusy);
  EXPECT_EQ(app_->aiStatus, "") << "not cancelled";
  ai_->release();
  host_.Drain();
  EXPECT_EQ(app_->aiOutput, "partial") << "the result still lands";

  app_->aiExplain();
  app_->closeAIModal();  // Close
  EXPECT_FALSE(app_->aiOpen);
  EXPECT_EQ(app_->aiStatus, L::WorkbenchAICancelling());
  host_.Drain();
  EXPECT_EQ(app_->errorCode(), "cancelled");
}

}  // namespace
}  // namespace larkspire::views

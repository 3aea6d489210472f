// The AI rail's view state: the scope note, the secret guard, and the draft
// and explanation roads driven through App with an agent service that
// answers from a script (the service's own tests run the real agent).

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "model/secrets.h"
#include "views/ai/requests.h"
#include "views/framework/confirm.h"
#include "views/framework/dialogs.h"
#include "views/framework/fake_host.h"
#include "views/framework/format.h"
#include "views/framework/test_fakes.h"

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

model::Diff diffOf(std::string path, std::vector<std::pair<char, std::string>> lines) {
  model::Diff d;
  d.Path = std::move(path);
  model::Hunk h;
  for (auto& [kind, text] : lines) h.Lines.push_back({.Kind = uint8_t(kind), .Text = text});
  d.Hunks.push_back(std::move(h));
  return d;
}

TEST(SecretGuard, LinesTheNewSideKeepsThenThePath) {
  struct Case {
    const char* name;
    model::Diff diff;
    bool want;
  } cases[] = {
      {"a removed secret only", diffOf("app.cfg", {{'-', "password=old"}, {'+', "x"}}), false},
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

// An agent service that answers from a script: events, then a reply. Its
// streaming calls can be held until the test releases them (or the turn is
// cancelled), so a test can act while a turn runs.
class ScriptedAI : public service::AIAPI, public service::AIStreamAPI {
 public:
  bool configured = true;
  base::Result<model::AIScope> scope = model::AIScope{.Files = 2, .Bytes = 2048};
  std::vector<model::AIEvent> events;
  std::string reply;
  base::Err replyErr;
  bool hold = false;  // wait for release or cancel after the events
  std::vector<std::string> prepared, drafted;
  std::vector<model::DiffRequest> explained;
  service::AIEventFunc lastOn;  // the event callback of the newest streaming call

  void release() {
    std::lock_guard lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

  bool Configured() override { return configured; }
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context&,
                                                    std::string_view repoID) override {
    prepared.emplace_back(repoID);
    return scope;
  }
  model::CommitMessageDraft GenerateCommitMessageStream(const base::Context& ctx,
                                                        std::string_view repoID,
                                                        const service::AIEventFunc& on) override {
    drafted.emplace_back(repoID);
    lastOn = on;
    base::Err err = play(ctx, on);
    return {.Message = reply, .Files = 2, .Err = err};
  }
  model::DiffExplanation ExplainDiffStream(const base::Context& ctx, const model::DiffRequest& req,
                                           const service::AIEventFunc& on) override {
    explained.push_back(req);
    return {.Text = reply, .Err = play(ctx, on)};
  }
  model::CommitMessageDraft GenerateCommitMessage(const base::Context& ctx,
                                                  std::string_view repoID) override {
    return GenerateCommitMessageStream(ctx, repoID, {});
  }
  model::DiffExplanation ExplainDiff(const base::Context& ctx,
                                     const model::DiffRequest& req) override {
    return ExplainDiffStream(ctx, req, {});
  }

  base::Err Authenticate(const base::Context&, std::string_view, const std::vector<std::string>&,
                         std::string_view) override {
    return {};
  }
  base::Result<model::AgentProbe> Probe(const base::Context&, std::string_view,
                                        const std::vector<std::string>&) override {
    return model::AgentProbe{};
  }
  std::vector<model::AgentCandidate> DetectAgents() override { return {}; }
  std::map<std::string, bool> SecretStatus(std::string_view,
                                           const std::vector<std::string>&) override {
    return {};
  }
  base::Err SetEnvSecret(std::string_view, std::string_view, std::string_view) override {
    return {};
  }
  base::Err DeleteEnvSecret(std::string_view, std::string_view) override { return {}; }

 private:
  base::Err play(const base::Context& ctx, const service::AIEventFunc& on) {
    if (on) {
      for (const auto& e : events) on(e);
    }
    if (hold) {
      auto reg = ctx.OnDone([this] { release(); });
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return released_; });
      released_ = false;
      if (ctx.Done()) return apperr::New(apperr::codes::Cancelled, "ai.prompt", "cancelled");
    }
    return replyErr;
  }
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

model::AIEvent message(std::string text) {
  return {
      .Kind = model::ai_event_kind::Message, .Text = std::move(text), .Title = {}, .Status = {}};
}

class AIRailTest : public ::testing::Test {
 protected:
  explicit AIRailTest(FakeHost::Run run = FakeHost::Run::Inline) : host_(run) {
    ai_ = std::make_shared<ScriptedAI>();
    service::Services services;
    services.AI = ai_;
    app_ = newTestApp(&host_, config::Default(), services);
    show("/src/one");
    model::Worktree st;
    st.Staged = 1;
    app_->gitStatus = st;
  }
  void show(const std::string& root) {
    model::Repo r;
    r.ID = r.Root = root;
    app_->gitRepo = r;
  }
  // The draft road up to the confirmation's action.
  void confirmDraft() {
    app_->requestAICommit();
    host_.Drain();
    ASSERT_TRUE(app_->aiScopeReady);
    app_->confirmAccept();
  }

  FakeHost host_;
  std::shared_ptr<ScriptedAI> ai_;
  std::unique_ptr<App> app_;
};

TEST_F(AIRailTest, DraftFromConfirmationToUse) {
  ai_->events = {{.Kind = "tool", .Text = {}, .Title = " Reading diff ", .Status = "running"},
                 message("feat: add"),
                 message(" parser\n")};
  ai_->reply = "\n  feat: add parser\n\nbody\n  ";
  app_->gitCommitMessage = "typed by hand";

  app_->requestAICommit();
  ASSERT_TRUE(app_->confirmOpen);
  EXPECT_EQ(app_->confirmKind, "ai-commit");
  auto measuring = pendingConfirm(*app_, false);
  ASSERT_TRUE(measuring);
  EXPECT_EQ(measuring->message, L::WorkbenchAIScopeMeasuring());
  EXPECT_FALSE(measuring->actionEnabled);
  app_->confirmAccept();  // ignored while measuring
  EXPECT_TRUE(app_->confirmOpen);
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
  EXPECT_EQ(app_->toastMsg, L::WorkbenchAIUsed());
  app_->aiPreview = "another draft";
  ++app_->aiPreviewRevision;
  app_->requests.ask(ai::DiscardSuggestion{});
  EXPECT_TRUE(app_->aiPreview.empty());
  EXPECT_EQ(app_->gitCommitMessage, "feat: add parser\n\nbody") << "a discarded draft stays out";
}

// Changes whose text looks secret turn the confirmation into a warning that
// names the files: declining sends nothing, and the rail's Retry measures
// and asks again.
TEST_F(AIRailTest, ASecretInTheChangesAsksBeforeADraft) {
  ai_->scope = model::AIScope{.Files = 2, .Bytes = 2048, .Secrets = {"deploy.env", "a.pem"}};
  ai_->reply = "chore: deploy";
  app_->requestAICommit();
  host_.Drain();
  EXPECT_EQ(app_->confirmKind, "ai-commit-secret");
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
  ASSERT_EQ(app_->confirmKind, "ai-commit-secret");
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(ai_->drafted.size(), 1u);
  EXPECT_EQ(app_->aiPreview, "chore: deploy");

  app_->retryAISuggestion();
  host_.Drain();
  EXPECT_EQ(ai_->prepared.size(), 3u);
  EXPECT_EQ(app_->confirmKind, "ai-commit-secret");
  EXPECT_EQ(ai_->drafted.size(), 1u);
  app_->confirmCancel();

  ai_->scope = model::AIScope{.Files = 2, .Bytes = 2048};
  app_->retryAISuggestion();
  host_.Drain();
  EXPECT_FALSE(app_->confirmOpen);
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
    EXPECT_FALSE(app_->confirmOpen);
    EXPECT_EQ(app_->errorCode, c.code);
    EXPECT_EQ(app_->errorMsg, c.msg);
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
  EXPECT_FALSE(app_->confirmOpen);
  EXPECT_FALSE(app_->aiScopeReady);
  EXPECT_EQ(app_->errorCode, "ai_unconfigured");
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
    EXPECT_EQ(app_->errorCode, c.code);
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
  EXPECT_TRUE(app_->errorMsg.empty());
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
  EXPECT_EQ(app_->errorCode, "cancelled");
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

TEST_F(AIRailTest, ExplainAsksFirstWhenTheDiffLooksSecret) {
  ai_->reply = "\n  It renames a field.  \n";
  app_->gitSelectedPath = "src/app.cfg";
  app_->gitDiffStaged = true;

  // A marker only on a removed line: no question.
  app_->gitDiff = diffOf("src/app.cfg", {{'-', "password=old"}, {'+', "name=x"}});
  app_->aiExplain();
  EXPECT_FALSE(app_->confirmOpen);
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

  // An added secret: the danger confirmation, then Send anyway.
  app_->aiOpen = false;
  app_->gitDiff = diffOf("src/app.cfg", {{'+', "API_KEY=abc"}});
  app_->aiExplain();
  EXPECT_EQ(app_->confirmKind, "ai-explain-secret");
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

TEST_F(AIRailTest, ExplainGuards) {
  app_->aiExplain();  // no selected path
  EXPECT_FALSE(app_->aiOpen);
  app_->gitSelectedPath = "a.txt";
  ai_->configured = false;
  app_->aiExplain();
  EXPECT_EQ(app_->errorCode, "ai_unconfigured");
  EXPECT_FALSE(app_->aiOpen);
  EXPECT_TRUE(ai_->explained.empty());
}

TEST_F(AIRailThreadsTest, TheModalsCloseButtonCancelsTheFramesDoesNot) {
  ai_->hold = true;
  ai_->reply = "partial";
  app_->gitSelectedPath = "a.txt";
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
  EXPECT_EQ(app_->errorCode, "cancelled");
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
  EXPECT_EQ(app_->workbenchTab(), 2);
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
    service::Services services;
    if (c.projects) services.Projects = std::make_shared<FakeProjects>();
    auto app = newTestApp(&host, config::Default(), services);
    app->projRailCollapsed = c.collapsed;
    app->aiRailOpen = c.open;
    EXPECT_EQ(aiRailPlace(*app, c.window - repoRailWidth(*app)), c.want);
  }
}

}  // namespace
}  // namespace larkspire::views

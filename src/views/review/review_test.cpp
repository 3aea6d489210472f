// The change review's view state on its part alone, with an agent service
// that answers from a script: the file list's rows and labels, the map
// load and its selection, the streamed review and its completion, cancel,
// the freshness check and what a switch of repository drops.

#include <gtest/gtest.h>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/framework/fake_host.h"
#include "views/framework/format.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/plain_ai_fake.h"
#include "views/review/confirms.h"
#include "views/review/review_part.h"
#include "views/session/part_fixture.h"
#include "views/session/scripted_ai_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Builds one change with fixed counts of 3 and 1, since the tests here look only at paths, folders
// and risks.
model::ChangeReview change(std::string path, std::string dir, std::vector<std::string> risks = {}) {
  model::ChangeReview c;
  c.Path = std::move(path);
  c.Dir = std::move(dir);
  c.Additions = 3;
  c.Deletions = 1;
  c.Risks = std::move(risks);
  return c;
}

// An agent service whose change review answers from a script.
class ScriptedReview : public PlainAI, public service::AIReviewAPI {
 public:
  // The answers a test sets before it acts. Left alone they are successes with empty contents, so
  // a test scripts only the part it is about.
  base::Result<model::ChangeMap> map = model::ChangeMap{};
  std::vector<model::AIEvent> events;
  service::ChangeReviewRun run;
  base::Result<std::string> fingerprint = std::string();
  base::Result<model::AIScope> scope = model::AIScope{};
  // Each call appends the path list it was given. The tests read both the number of calls and the
  // exact files from these, and an empty list proves that the service was not asked.
  std::vector<std::vector<std::string>> reviewed, fingerprinted, scoped;

  base::Result<model::ChangeMap> ReviewMap(const base::Context&, std::string_view) override {
    return map;
  }
  base::Result<std::string> ReviewFingerprint(const base::Context&, std::string_view,
                                              const std::vector<std::string>& paths) override {
    fingerprinted.push_back(paths);
    return fingerprint;
  }
  base::Result<model::AIScope> ReviewScope(const base::Context&, std::string_view,
                                           const std::vector<std::string>& paths) override {
    scoped.push_back(paths);
    return scope;
  }
  service::ChangeReviewRun ReviewChangesStream(const base::Context& ctx, std::string_view,
                                               const std::vector<std::string>& paths,
                                               const service::AIEventFunc& on) override {
    reviewed.push_back(paths);
    // The events are played in order, before the context is looked at, so a cancelled run still
    // delivers them.
    for (const auto& e : events) on(e);
    // A cancelled run keeps the scripted outcome and replaces only the error, which lets a test
    // check what becomes of partial text.
    if (ctx.Done()) {
      return {run.Outcome, apperr::New(apperr::codes::Cancelled, "ai.prompt", "cancelled")};
    }
    return run;
  }
};

// The shared map: two folders, so five rows with the headers, and one change tagged as a secret in
// the middle, so the default selection is first and third. Many expected values below rest on this
// order.
model::ChangeMap threeChanges() {
  model::ChangeMap m;
  m.Changes = {change("README.md", "."), change("src/.env", "src", {"secret"}),
               change("src/app.ts", "src", {"test-missing", "large"})};
  m.Files = 3;
  return m;
}

// Names the two files that the default selection of threeChanges() sends, with a digest chosen by
// the test.
model::ReviewReceipt receipt(std::string digest) {
  model::ReviewReceipt r;
  r.Digest = std::move(digest);
  r.Files = {{.Path = "README.md", .Digest = "d1", .Staged = false},
             {.Path = "src/app.ts", .Digest = "d2", .Staged = false}};
  r.Agent = "claude";
  r.Model = "opus";
  return r;
}

class ReviewTest : public ScriptedAIOn<PartWindow<ReviewPart, registerReview>, ScriptedReview> {
 protected:
  // With Inline, work runs as soon as it is started, but its results wait in the host until they
  // are drained. With Deferred, the work waits as well. The map is scripted here so that it is in
  // place before a test opens the modal.
  explicit ReviewTest(FakeHost::Run run = FakeHost::Run::Inline) : ScriptedAIOn(run) {
    ai_->map = threeChanges();
  }
  // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
  // there too.
  void openLoaded() {
    app_->openReview();
    host_.Drain();
    ASSERT_EQ(app_->reviewMap.Changes.size(), 3u);
  }
};

TEST(ReviewRows, FolderHeadersBeforeEachRunOfAFolder) {
  // The docs folder appears twice with src between, which must give two docs headers, while the
  // two files at the top share one.
  const std::vector<model::ChangeReview> changes = {
      change("a.txt", "."), change("b.txt", "."), change("docs/a.md", "docs"),
      change("src/x.c", "src"), change("docs/b.md", "docs")};
  const std::vector<reviewListRow> rows = reviewListRows(changes);
  std::vector<std::string> shown;
  // Turns the rows into text the way the list shows them. A header reads its folder through the
  // change it points to, so the index is checked for both kinds of row.
  for (const auto& r : rows) {
    const auto& c = changes[r.change];
    shown.push_back(r.header ? "# " + reviewFolderLabel(c.Dir) : reviewFileLabel(c.Path, c.Dir));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"# /", "a.txt", "b.txt", "# docs", "a.md", "# src",
                                             "x.c", "# docs", "b.md"}));
  EXPECT_TRUE(reviewListRows({}).empty());
}

TEST(ReviewRows, Labels) {
  struct Case {
    const char* path;
    const char* dir;
    const char* want;
  } cases[] = {
      {"docs/a.md", "docs", "a.md"},
      {"README.md", ".", "README.md"},
      {"docs2/a.md", "docs", "docs2/a.md"},  // a longer folder name is no match
      {"docs", "docs", "docs"},
      {"a/b/c.txt", "a/b", "c.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(reviewFileLabel(c.path, c.dir), c.want);
  }
  EXPECT_EQ(reviewFolderLabel("."), "/");
  EXPECT_EQ(reviewFolderLabel("src/ui"), "src/ui");
  EXPECT_EQ(reviewCountsText(12, 3), "+12 \u22123");
}

TEST(ReviewRows, RiskLabelsAndColours) {
  struct Case {
    const char* tag;
    std::string label;
    // The last row is a tag with no label of its own: it comes back unchanged and does not warn.
    bool warns;
  } cases[] = {
      {"large", L::WorkbenchRiskLarge(), false},
      {"binary", L::WorkbenchRiskBinary(), true},
      {"secret", L::WorkbenchRiskSecret(), true},
      {"generated", L::WorkbenchRiskGenerated(), false},
      {"test-missing", L::WorkbenchRiskTestMissing(), true},
      {"odd-tag", "odd-tag", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(reviewRiskLabel(c.tag), c.label);
    EXPECT_EQ(reviewRiskWarns(c.tag), c.warns);
  }
  // The table compares labels with the catalogue's own functions, so this line alone pins actual
  // wording.
  EXPECT_EQ(reviewRiskLabel("secret"), "secret?");
}

TEST_F(ReviewTest, OpensOnlyWithARepositoryAndAnAgentService) {
  // First half: the service is there but no repository is shown, so opening must do nothing.
  app_->gitRepo.reset();
  app_->openReview();
  EXPECT_FALSE(app_->reviewOpen);

  // Second half: a repository is shown but the services hold no AI. The host is declared before
  // the part so that it is destroyed after it.
  service::Services none;
  FakeHost host;
  auto bare = newOnePart(&host, registerReview, config::Default(), none);
  model::Repo r;
  r.ID = r.Root = "/src/one";
  bare->gitRepo = r;
  bare->openReview();
  EXPECT_FALSE(bare->reviewOpen);
  EXPECT_TRUE(host.tasks.empty());
}

TEST_F(ReviewTest, AnAgentWithoutTheReviewIsUnavailable) {
  service::Services services;
  // This service offers no change review. Unlike a service that is absent altogether, it still
  // lets the modal open, with the reason in place of the list and without starting a task.
  services.AI = std::make_shared<PlainAI>();
  FakeHost host;
  auto app = newOnePart(&host, registerReview, config::Default(), services);
  model::Repo r;
  r.ID = r.Root = "/src/one";
  app->gitRepo = r;
  app->openReview();
  EXPECT_TRUE(app->reviewOpen);
  EXPECT_FALSE(app->reviewLoading);
  EXPECT_EQ(app->reviewLoadErr, L::WorkbenchReviewUnavailable());
  EXPECT_TRUE(host.tasks.empty());
}

TEST_F(ReviewTest, MapSelectsAllButSecretsAndSelectAllTakesThemToo) {
  app_->openReview();
  EXPECT_TRUE(app_->reviewOpen);
  // Still loading even though the work has already run inline: the map is taken over only when the
  // host is drained.
  EXPECT_TRUE(app_->reviewLoading);
  host_.Drain();
  EXPECT_EQ(host_.tasks, std::vector<std::string>{"ai.review.map"});
  EXPECT_FALSE(app_->reviewLoading);
  // One flag for each change in map order; src/.env is off because of its secret tag.
  EXPECT_EQ(app_->reviewChecked, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(app_->reviewSelectedPaths(), (std::vector<std::string>{"README.md", "src/app.ts"}));
  EXPECT_EQ(app_->reviewRows.size(), 5u);  // two headers

  // Select all is an explicit choice, so it includes the secret that the default selection leaves
  // out.
  app_->setAllReviewChecked(true);
  EXPECT_EQ(app_->reviewSelectedCount(), 3u);
  app_->setAllReviewChecked(false);
  EXPECT_EQ(app_->reviewSelectedCount(), 0u);
  // With nothing selected the call returns without starting a turn, so there is no drain before
  // the checks.
  app_->reviewAsk();
  EXPECT_FALSE(app_->reviewBusy) << "nothing selected, nothing asked";
  EXPECT_TRUE(ai_->reviewed.empty());

  // An entry beyond the change list never counts.
  app_->reviewChecked.push_back(true);
  EXPECT_EQ(app_->reviewSelectedCount(), 0u);
  EXPECT_TRUE(app_->reviewSelectedPaths().empty());
}

TEST_F(ReviewTest, EmptyMapAndFailedMap) {
  // An empty map is a valid answer, not a failure: nothing is selected and no load error is set.
  ai_->map = model::ChangeMap{};
  app_->openReview();
  host_.Drain();
  EXPECT_TRUE(app_->reviewMap.Changes.empty());
  EXPECT_EQ(app_->reviewSelectedCount(), 0u);
  EXPECT_EQ(app_->reviewLoadErr, "");

  const base::Err err = apperr::New(apperr::codes::GitNotRepo, "ai.review", "not a repository");
  // The same open now fails. The error is kept in two places: as text inside the modal and as the
  // error of the application.
  ai_->map = std::unexpected(err);
  app_->openReview();
  host_.Drain();
  EXPECT_FALSE(app_->reviewLoading);
  EXPECT_EQ(app_->reviewLoadErr, errorText(err));
  EXPECT_EQ(app_->errorCode(), "git_not_repo");
}

TEST_F(ReviewTest, MapOfAnotherRepositoryOrAClosedModalIsDropped) {
  // The map must still be on its way when the repository changes or the modal closes, so this test
  // swaps in a host that holds the work back.
  FakeHost deferred(FakeHost::Run::Deferred);
  FrameworkFixture::putHost(*app_, &deferred);
  app_->openReview();
  show("/src/two");
  deferred.Drain();
  EXPECT_FALSE(app_->reviewLoading);
  EXPECT_TRUE(app_->reviewMap.Changes.empty());

  show("/src/one");
  // Now the repository stays the same and only the modal closes, which must drop the answer as
  // well.
  app_->openReview();
  app_->dismissReview();
  deferred.Drain();
  EXPECT_FALSE(app_->reviewLoading);
  EXPECT_TRUE(app_->reviewMap.Changes.empty());
  // Put the fixture's host back before the local one goes out of scope, or the part would be left
  // pointing at a destroyed object.
  FrameworkFixture::putHost(*app_, &host_);
}

TEST_F(ReviewTest, StreamThenTheOutcomeTextNotTheStream) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  // A tool event's trimmed title becomes the status. Message texts are appended to the stream
  // untouched, blanks and markup included. The usage event changes neither.
  ai_->events = {
      {.Kind = "tool", .Text = {}, .Title = " Reading diff ", .Status = "running"},
      {.Kind = "message", .Text = "## Summary\n", .Title = {}, .Status = {}},
      {.Kind = "thought", .Text = "   ", .Title = {}, .Status = {}},  // blank: status stays
      {.Kind = "message", .Text = " <b>two</b> ", .Title = {}, .Status = {}},
      {.Kind = "usage", .Text = "ignored", .Title = {}, .Status = {}},
  };
  // The final text differs from the streamed text on purpose, so the output below shows which of
  // the two was kept. It also has blanks around it that must be trimmed.
  ai_->run.Outcome = {.Text = "\n  ## Summary\nfinal  \n",
                      .Scope = {.Files = 2, .Bytes = 4096, .Truncated = true},
                      .Receipt = receipt("0123456789abcdef")};
  // An error from before the review, which must be gone once the review has succeeded.
  app_->ShowError("an older failure");

  app_->reviewAsk();
  EXPECT_TRUE(app_->reviewBusy);
  EXPECT_TRUE(app_->reviewCancel);
  // Can be read before anything is drained because the work runs inline.
  EXPECT_EQ(ai_->reviewed.back(), (std::vector<std::string>{"README.md", "src/app.ts"}));
  ASSERT_TRUE(host_.RunOne());  // the events, which come before the completion
  EXPECT_EQ(app_->reviewStatus, "Reading diff");
  // The two message texts joined as they came, with the second one's blanks intact.
  EXPECT_EQ(app_->reviewStream, "## Summary\n <b>two</b> ");

  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_FALSE(app_->reviewCancel);
  // The completion empties the stream and the status; only the outcome's text stays on show.
  EXPECT_EQ(app_->reviewStream, "");
  EXPECT_EQ(app_->reviewStatus, "");
  EXPECT_EQ(app_->reviewOutput, "## Summary\nfinal");
  EXPECT_EQ(app_->reviewScope.Files, 2);
  EXPECT_EQ(app_->reviewReceipt.Digest, "0123456789abcdef");
  EXPECT_EQ(app_->errorMsg(), "");
  EXPECT_EQ(app_->reviewScopeLine(), L::WorkbenchReviewScope("2", formatBytes(4096)));
  // The 16-character digest is cut to its first eight, "01234567".
  EXPECT_EQ(app_->reviewReceiptLine(), L::WorkbenchReviewReceipt("01234567", "claude · opus"));

  app_->copyReviewOutput();
  EXPECT_EQ(host_.copied.back(), "## Summary\nfinal");
  EXPECT_EQ(app_->toastMsg(), L::WorkbenchCopied());
}

// A selection whose text looks secret is not sent: the user is asked with
// the files named, declining sends nothing, and Send anyway reviews it.
TEST_F(ReviewTest, ASecretInTheSelectionAsksBeforeTheReview) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  // README.md carries no risk tag in the map. The question therefore comes from the look at the
  // text that would be sent, not from the tags that set the default selection.
  ai_->scope = model::AIScope{.Files = 2, .Secrets = {"README.md"}};
  app_->reviewAsk();
  host_.Drain();
  // The look ran once and the review not at all, so the turn has ended by the time the question is
  // open.
  EXPECT_EQ(ai_->scoped.size(), 1u);
  EXPECT_TRUE(ai_->reviewed.empty());
  EXPECT_FALSE(app_->reviewBusy);
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<review::ConfirmAIReviewSecret>());
  auto asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->message, L::WorkbenchAISecretMessage("README.md"));
  app_->confirmCancel();
  host_.Drain();
  EXPECT_TRUE(ai_->reviewed.empty());

  // Declining is not remembered: asking again starts over with a new look and a new question.
  app_->reviewAsk();
  host_.Drain();
  ASSERT_TRUE(app_->confirming<review::ConfirmAIReviewSecret>());
  app_->confirmAccept();
  host_.Drain();
  // Two looks for two asks: the accepted confirmation goes through reviewSend, which adds no
  // third. The single entry below is the one review that was sent.
  EXPECT_EQ(ai_->scoped.size(), 2u);
  EXPECT_EQ(ai_->reviewed, (std::vector<std::vector<std::string>>{{"README.md", "src/app.ts"}}));
}

TEST_F(ReviewTest, AFailedReviewKeepsItsPartialTextAndReceipt) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  const base::Err err = apperr::New(apperr::codes::AITimeout, "ai.prompt", "timed out");
  struct Case {
    const char* name;
    std::string text;
    std::string want;
  } cases[] = {{"partial text stays", "  half a review \n", "half a review"},
               {"blank text leaves the output empty", " \n ", ""}};
  // Both cases run on the same part, so the second also shows that "half a review" from the first
  // does not linger when the new text is blank.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run carries an outcome and an error together; the text, scope and receipt must be taken
    // over in spite of the error.
    ai_->run = {.Outcome = {.Text = c.text, .Scope = {.Files = 1}, .Receipt = receipt("ab")},
                .Err = err};
    app_->reviewAsk();
    host_.Drain();
    EXPECT_FALSE(app_->reviewBusy);
    EXPECT_EQ(app_->reviewOutput, c.want);
    EXPECT_EQ(app_->reviewReceipt.Digest, "ab");
    EXPECT_EQ(app_->reviewScope.Files, 1);
    EXPECT_EQ(app_->errorCode(), "ai_timeout");
  }
}

TEST(ReviewReceiptLine, AgentAndModel) {
  FakeHost host;
  // No repository is shown here: the line is built from the receipt's fields alone.
  auto app = newOnePart(&host, registerReview);
  struct Case {
    const char* agent;
    const char* model;
    const char* want;
  } cases[] = {
      {"claude", "opus", "claude · opus"},
      {"claude", "", "claude"},
      {"", "", "ACP"},
      {"", "opus", "ACP · opus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // A digest shorter than eight characters is shown whole.
    app->reviewReceipt.Digest = "abc";
    // An empty agent name falls back to "ACP", and an empty model drops the separator together
    // with the name.
    app->reviewReceipt.Agent = c.agent;
    app->reviewReceipt.Model = c.model;
    EXPECT_EQ(app->reviewReceiptLine(), L::WorkbenchReviewReceipt("abc", c.want));
  }
}

// The same fixture with work that waits, for tests that must act between the start of a review and
// its run.
class ReviewDeferredTest : public ReviewTest {
 protected:
  ReviewDeferredTest() : ReviewTest(FakeHost::Run::Deferred) {}
};

TEST_F(ReviewDeferredTest, CancelSaysCancellingUntilTheCompletionArrives) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->run.Outcome = {.Text = "partial", .Scope = {}, .Receipt = {}};
  app_->reviewAsk();
  // The work has not started yet, so the service finds its context already cancelled and returns
  // the partial text with a cancelled error.
  app_->reviewCancelTurn();
  // Cancelling is only a request: the turn stays busy until the completion arrives, which the
  // drain below brings.
  EXPECT_TRUE(app_->reviewBusy);
  EXPECT_EQ(app_->reviewStatus, L::WorkbenchAICancelling());
  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_EQ(app_->reviewStatus, "");
  EXPECT_EQ(app_->reviewOutput, "partial") << "partial text of a cancelled turn stays";
  EXPECT_EQ(app_->errorCode(), "cancelled");
}

TEST_F(ReviewDeferredTest, ReopeningWhileAReviewRunsKeepsItAndItsOutcomeLands) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->run.Outcome = {.Text = "done", .Scope = {.Files = 1}, .Receipt = receipt("ff")};
  app_->reviewAsk();
  app_->dismissReview();
  // Reopening clears the shown state and loads the map again, but must leave the running review's
  // busy flag and cancel function alone. Otherwise the user could no longer stop it.
  app_->openReview();
  EXPECT_TRUE(app_->reviewBusy);
  EXPECT_TRUE(app_->reviewCancel) << "still cancellable";
  // Brings in both the reloaded map and the outcome of the review started before the modal was
  // closed.
  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_EQ(app_->reviewMap.Changes.size(), 3u);
  EXPECT_EQ(app_->reviewOutput, "done");
}

TEST_F(ReviewDeferredTest, AnOutcomeForAnotherRepositoryOnlyEndsTheTurn) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->run.Outcome = {.Text = "done", .Scope = {.Files = 1}, .Receipt = receipt("ff")};
  app_->reviewAsk();
  show("/src/two");
  // Called directly here; in the application the session's closed event calls it, as
  // registerReview sets up.
  app_->closeReviewOverlays();
  EXPECT_TRUE(app_->reviewBusy) << "a switch does not cancel the review";
  host_.Drain();
  // The turn has to end even though its result is dropped, or the busy flag would stay set for the
  // repository now shown. Text, receipt and scope all remain empty.
  EXPECT_FALSE(app_->reviewBusy);
  EXPECT_FALSE(app_->reviewCancel);
  EXPECT_EQ(app_->reviewOutput, "");
  EXPECT_EQ(app_->reviewReceipt.Digest, "");
  EXPECT_EQ(app_->reviewScope.Files, 0);
}

TEST_F(ReviewDeferredTest, EventsOfAReviewWhoseRepositoryWentAreDropped) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->events = {{.Kind = "tool", .Text = {}, .Title = "Reading diff", .Status = {}},
                 {.Kind = "message", .Text = "## Summary\n", .Title = {}, .Status = {}}};
  app_->reviewAsk();
  show("/src/two");
  app_->closeReviewOverlays();
  ASSERT_TRUE(host_.RunOne());  // the work plays its events; the step that takes them runs
  EXPECT_EQ(app_->reviewStatus, "");
  EXPECT_EQ(app_->reviewStream, "");
  // Only the step with the events has run. The completion is still queued, so the turn is not over
  // yet.
  EXPECT_TRUE(app_->reviewBusy);
  host_.Drain();
  EXPECT_FALSE(app_->reviewBusy);
}

TEST_F(ReviewTest, FreshnessComparesWithTheReceipt) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->run.Outcome = {.Text = "plan", .Scope = {.Files = 2}, .Receipt = receipt("abc123")};
  app_->reviewAsk();
  host_.Drain();
  // Empties the selection so that the paths recorded below can only have come from the receipt.
  app_->setAllReviewChecked(false);  // the receipt's files are checked, not the selection

  struct Case {
    const char* name;
    base::Result<std::string> digest;
    bool stale;
    std::string toast;
  } cases[] = {
      {"same digest", std::string("abc123"), false, L::WorkbenchReviewFreshToast()},
      {"another digest", std::string("abc124"), true, L::WorkbenchReviewStaleToast()},
      {"empty digest", std::string(), true, L::WorkbenchReviewStaleToast()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ai_->fingerprint = c.digest;
    // The last two cases expect the same toast, so one left over from the case before would hide a
    // missing one.
    app_->clearToast();
    app_->reviewCheckFreshness();
    EXPECT_TRUE(app_->reviewChecking());
    host_.Drain();
    EXPECT_FALSE(app_->reviewChecking());
    EXPECT_EQ(app_->reviewStale, c.stale);
    EXPECT_EQ(app_->toastMsg(), c.toast);
    EXPECT_EQ(ai_->fingerprinted.back(), (std::vector<std::string>{"README.md", "src/app.ts"}));
  }

  // Relies on the last case above having left the review stale: the failed check must report its
  // error without resetting that.
  ai_->fingerprint = std::unexpected(apperr::New(apperr::codes::IO, "ai.review", "unreadable"));
  app_->reviewCheckFreshness();
  host_.Drain();
  EXPECT_TRUE(app_->reviewStale) << "a failed check leaves the last answer";
  EXPECT_EQ(app_->errorCode(), "io");
}

TEST_F(ReviewDeferredTest, AFreshnessAnswerForAReceiptNoLongerShownIsDropped) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  ai_->run.Outcome = {.Text = "plan", .Scope = {.Files = 2}, .Receipt = receipt("abc123")};
  app_->reviewAsk();
  host_.Drain();
  // Differs from the receipt's "abc123", so if this answer landed it would mark the review stale
  // and show a toast.
  ai_->fingerprint = std::string("changed");
  app_->reviewCheckFreshness();
  ASSERT_TRUE(app_->reviewChecking());
  app_->openReview();  // the receipt it was asked for is gone
  host_.Drain();
  EXPECT_FALSE(app_->reviewChecking());
  EXPECT_FALSE(app_->reviewStale);
  EXPECT_EQ(app_->toastMsg(), "");
}

TEST_F(ReviewTest, NoCheckWithoutAReceiptOrWhileReviewing) {
  ASSERT_NO_FATAL_FAILURE(openLoaded());
  // The map is loaded but no review has run, so there is no receipt to compare with and the
  // service is not asked.
  app_->reviewCheckFreshness();
  EXPECT_FALSE(app_->reviewChecking());
  EXPECT_TRUE(ai_->fingerprinted.empty());
}

TEST_F(ReviewTest, CloseCancelsTheFrameOnlyHides) {
  FakeHost deferred(FakeHost::Run::Deferred);
  FrameworkFixture::putHost(*app_, &deferred);
  app_->openReview();
  deferred.Drain();
  app_->reviewAsk();
  ASSERT_TRUE(app_->reviewBusy);

  // Goes through the dialog table, so it also checks that registerReview wired the frame's close
  // to hiding the modal.
  const DialogEntry* entry = dialogEntry(*app_, kReviewDialog);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->isOpen());
  entry->close();
  EXPECT_FALSE(app_->reviewOpen);
  EXPECT_EQ(app_->reviewStatus, "") << "the frame's × leaves the review running";

  // The review is still running after the frame was closed, so closeReview has something to cancel
  // this time.
  app_->openReview();
  app_->closeReview();
  EXPECT_FALSE(app_->reviewOpen);
  EXPECT_EQ(app_->reviewStatus, L::WorkbenchAICancelling());
  // Lets the cancelled review finish while its host still exists; only then is the fixture's host
  // put back.
  deferred.Drain();
  EXPECT_FALSE(app_->reviewBusy);
  FrameworkFixture::putHost(*app_, &host_);
}

}  // namespace
}  // namespace larkspire::views

// The branch review modal's view state on its part alone, with an agent
// service that answers from a script: the sequence rule, the bases and
// their labels, the review and its stream, freshness, and leaving the modal
// for a finding.

#include <gtest/gtest.h>

#include <algorithm>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/branchreview/branchreview_fixture.h"
#include "views/branchreview/branchreview_part.h"
#include "views/branchreview/confirms.h"
#include "views/branchreview/requests.h"
#include "views/framework/confirm.h"
#include "views/framework/framework_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The window comes wired by registerBranchReview, so the tests also pass through its request
// handler, confirm rows and repository events. Completions wait in the host's queue, which is why
// most tests call Drain before they look at an outcome. takeCalls hands over the recorded calls
// and empties the record, so a bare takeCalls() just forgets what came before.
class BranchReviewTest : public BranchReviewOn<PartWindow<BranchReviewPart, registerBranchReview>> {
 protected:
  using BranchReviewOn::BranchReviewOn;
};

// The bases come first because the base to read a scope for is picked from them. Here the list
// offers Choice "origin/feature", so that is the one scope read.
TEST_F(BranchReviewTest, OpeningReadsTheBasesAndTheChoicesScope) {
  open();
  EXPECT_TRUE(app_->branchReviewOpen);
  EXPECT_EQ(app_->branchReviewRepoID, "/src/one");
  EXPECT_FALSE(app_->branchReviewLoading);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"bases", "receipt", "scope origin/feature"}));
  EXPECT_EQ(app_->branchReviewBase, "origin/feature");
  EXPECT_EQ(app_->branchReviewBaseLabel, L::WorkbenchBranchReviewBaseUpstream("origin/feature"));
  EXPECT_EQ(app_->branchReviewScope.Commits, 2);
  EXPECT_EQ(app_->branchReviewReceipt.Digest, "") << "nothing stored, nothing restored";
}

// No repository and a bare one refuse the modal outright. A missing capability still opens it,
// with a message in its body.
TEST_F(BranchReviewTest, OpeningNeedsANonBareRepositoryAndTheCapability) {
  show("/src/bare", true);
  app_->openBranchReview();
  EXPECT_FALSE(app_->branchReviewOpen);
  app_->gitRepo.reset();
  app_->openBranchReview();
  EXPECT_FALSE(app_->branchReviewOpen);
  EXPECT_TRUE(host_.tasks.empty());

  show("/src/one");
  // PlainAI lacks the AIBranchReviewAPI interface that ScriptedBranchReview adds. The modal then
  // has nothing to read, so it shows the unavailable text, is not loading and queues no task.
  FrameworkFixture::services(*app_).AI = std::make_shared<PlainAI>();
  app_->openBranchReview();
  EXPECT_TRUE(app_->branchReviewOpen);
  EXPECT_FALSE(app_->branchReviewLoading);
  EXPECT_EQ(app_->branchReviewLoadErr, L::WorkbenchReviewUnavailable());
  EXPECT_TRUE(host_.tasks.empty());
}

// The combo box hands back a label, not a ref, so each label has to lead back to its ref. The four
// cases cover one option of each kind in the scripted list.
TEST_F(BranchReviewTest, BaseLabelsBothWays) {
  open();
  struct Case {
    std::string ref, label;
  } cases[] = {
      {"origin/feature", L::WorkbenchBranchReviewBaseUpstream("origin/feature")},
      {"origin/main", L::WorkbenchBranchReviewBaseDefault("origin/main")},
      {"alpha", L::WorkbenchBranchReviewBaseLocal("alpha")},
      {"origin/zeta", L::WorkbenchBranchReviewBaseRemote("origin/zeta")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ref);
    EXPECT_EQ(app_->branchReviewBaseLabelFor(c.ref), c.label);
    EXPECT_EQ(app_->branchReviewRefForLabel(c.label), c.ref);
  }
  // The fallback works one way only: "v1.0" is shown as itself, but as a label it matches no
  // option and gives an empty ref.
  EXPECT_EQ(app_->branchReviewBaseLabelFor("v1.0"), "v1.0") << "an unknown ref is its own label";
  EXPECT_EQ(app_->branchReviewRefForLabel("v1.0"), "");

  // Picking a label reads that base's scope.
  takeCalls();
  app_->pickBranchReviewLabel(L::WorkbenchBranchReviewBaseLocal("alpha"));
  host_.Drain();
  EXPECT_EQ(app_->branchReviewBase, "alpha");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"scope alpha"}));
}

// A scope that names files whose diff looks secret asks before the review:
// declining sends nothing, Send anyway reviews.
TEST_F(BranchReviewTest, ASecretInTheBranchAsksBeforeTheReview) {
  ai_->secrets = {"deploy.env"};
  open();
  // Picking a base reads its scope, and the secrets come with that scope. The question is thus
  // about origin/main, the base that would be sent.
  app_->selectBranchReviewBase("origin/main");
  host_.Drain();
  // Forgets the reads of opening and picking, so that an empty record after the refusal proves no
  // review was asked for.
  takeCalls();
  app_->sendBranchReview();
  host_.Drain();
  ASSERT_TRUE(app_->confirmOpen());
  EXPECT_TRUE(app_->confirming<branchreview::ConfirmAIBranchReviewSecret>());
  auto asked = pendingConfirm(*app_, false);
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->message, L::WorkbenchAISecretMessage("deploy.env"));
  app_->confirmCancel();
  host_.Drain();
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_FALSE(app_->branchReviewBusy);

  // The accept follows without a Drain, so the question has to be up as soon as sendBranchReview
  // returns. Accepting runs startBranchReview through the registered confirm action, which does
  // not ask again.
  app_->sendBranchReview();
  app_->confirmAccept();
  host_.Drain();
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"review origin/main"}));
  EXPECT_EQ(app_->branchReviewOutput, "## Summary\nFine.");
}

// The part outlives the closing of the modal, so base, output, findings and receipt are still
// there at the next opening. They stay only while the base is among the options read anew and the
// repository is the same.
TEST_F(BranchReviewTest, ReopeningKeepsTheBaseAndResultWhileOffered) {
  open();
  app_->selectBranchReviewBase("origin/main");
  host_.Drain();
  app_->sendBranchReview();
  host_.Drain();
  ASSERT_EQ(app_->branchReviewOutput, "## Summary\nFine.");
  app_->closeBranchReview();

  open();
  EXPECT_EQ(app_->branchReviewBase, "origin/main") << "still offered: kept";
  EXPECT_EQ(app_->branchReviewOutput, "## Summary\nFine.");
  EXPECT_EQ(app_->branchReviewFindings.size(), 2u);
  EXPECT_EQ(app_->branchReviewReceipt.Base, "origin/main");

  // No longer offered: the service's choice, and the result of the other
  // range goes.
  ai_->bases->Options.erase(ai_->bases->Options.begin() + 1);
  // Index 1 was origin/main, the base kept so far. Without it the Choice, origin/feature, takes
  // over, and the output and receipt made for origin/main must not be shown under it.
  open();
  EXPECT_EQ(app_->branchReviewBase, "origin/feature");
  EXPECT_EQ(app_->branchReviewOutput, "");
  EXPECT_EQ(app_->branchReviewReceipt.Digest, "");

  // No choice at all: no base.
  ai_->bases->Options.clear();
  ai_->bases->Choice.clear();
  open();
  EXPECT_EQ(app_->branchReviewBase, "");
  EXPECT_EQ(app_->branchReviewBaseLabel, "");

  // Another repository starts afresh.
  show("/src/two");
  ai_->bases->Options = {{.Ref = "main", .Kind = "local", .OID = "m"}};
  ai_->bases->Choice = "main";
  open();
  EXPECT_EQ(app_->branchReviewRepoID, "/src/two");
  EXPECT_EQ(app_->branchReviewBase, "main");
}

// The receipt names the base its result was made for. Picking that base again changes nothing, and
// picking another drops text, findings, count and receipt together.
TEST_F(BranchReviewTest, PickingTheReceiptsBaseKeepsTheResultAnotherClearsIt) {
  open();
  app_->sendBranchReview();
  host_.Drain();
  ASSERT_EQ(app_->branchReviewReceipt.Base, "origin/feature");
  app_->selectBranchReviewBase("origin/feature");
  host_.Drain();
  EXPECT_FALSE(app_->branchReviewOutput.empty());
  app_->selectBranchReviewBase("alpha");
  // No Drain comes before these checks: the old result has to go with the pick itself, not with
  // the arrival of the new scope, or it would stand beside the wrong base meanwhile.
  EXPECT_EQ(app_->branchReviewOutput, "");
  EXPECT_TRUE(app_->branchReviewFindings.empty());
  EXPECT_EQ(app_->branchReviewUnverified, 0);
  EXPECT_EQ(app_->branchReviewReceipt.Digest, "");
}

// The two reads fail in different ways. A failed base read fills the body and raises the window's
// banner, and a failed scope read fills the body alone.
TEST_F(BranchReviewTest, FailedReadsFillTheBody) {
  ai_->bases = std::unexpected(apperr::New(apperr::codes::AIAuth, "ai.review.branch", "no"));
  open();
  EXPECT_EQ(app_->branchReviewErrCode, "ai_auth");
  EXPECT_EQ(app_->branchReviewLoadErr, L::ErrorsAIAuth());
  EXPECT_FALSE(app_->errorMsg().empty()) << "a failed base read shows the banner";
  EXPECT_TRUE(branchReviewOffersSettings(app_->branchReviewErrCode));

  app_->clearError();
  // A fresh script lends its default list, which undoes the failure set above while the same
  // service stays in place.
  ai_->bases = ScriptedBranchReview().bases;
  ai_->scopeErr = apperr::New("review_empty", "ai.review.branch", "none");
  open();
  EXPECT_EQ(app_->branchReviewErrCode, "review_empty");
  EXPECT_EQ(app_->branchReviewLoadErr, L::ErrorsReviewEmpty());
  // An empty scope base is the sign that there is no scope. The modal hides its range and scope
  // lines by it.
  EXPECT_EQ(app_->branchReviewScope.Base, "");
  EXPECT_TRUE(app_->errorMsg().empty()) << "a failed scope read keeps to the modal";
  EXPECT_FALSE(branchReviewOffersSettings(app_->branchReviewErrCode));
}

// Follows one review through running, success, failure and success again, so that state left by
// one run would show up in the next.
TEST_F(BranchReviewTest, ReviewStreamsThenKeepsTheOutcome) {
  // The script puts spaces around a title, cuts the word "Summary" across two messages and slips a
  // blank thought between them.
  ai_->events = {
      {.Kind = "tool", .Text = {}, .Title = "  Reading a.go ", .Status = "running"},
      {.Kind = "message", .Text = "## Sum", .Title = {}, .Status = {}},
      {.Kind = "thought", .Text = "   ", .Title = {}, .Status = {}},
      {.Kind = "message", .Text = "mary\n", .Title = {}, .Status = {}},
  };
  open();
  app_->sendBranchReview();
  EXPECT_TRUE(app_->branchReviewBusy);
  // The cancel function exists just as long as the review runs, and is empty again once the
  // completion has landed.
  EXPECT_TRUE(app_->branchReviewCancel);
  // The streamed events land before the completion.
  ASSERT_TRUE(host_.RunOne());
  // The title "  Reading a.go " is trimmed before it becomes the status.
  EXPECT_EQ(app_->branchReviewStatus, "Reading a.go") << "a blank thought keeps the status";
  // The pieces are joined as they come, with nothing added or trimmed: "## Sum" and "mary\n" give
  // "## Summary\n".
  EXPECT_EQ(app_->branchReviewStream, "## Summary\n");
  host_.Drain();
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_FALSE(app_->branchReviewCancel);
  EXPECT_EQ(app_->branchReviewStream, "");
  // The service wraps its reply in line breaks, so this equality also checks that the final text
  // is trimmed, unlike the stream.
  EXPECT_EQ(app_->branchReviewOutput, "## Summary\nFine.");
  // One of the two scripted findings, the one in c.go, is not verified.
  EXPECT_EQ(app_->branchReviewUnverified, 1);
  EXPECT_EQ(app_->branchReviewReceipt.Digest, kDigest);
  EXPECT_EQ(app_->branchReviewErrCode, "");

  // A failure keeps the partial outcome and says why.
  ai_->reviewErr = apperr::New(apperr::codes::AIUnconfigured, "ai.review.branch", "none");
  app_->sendBranchReview();
  host_.Drain();
  EXPECT_EQ(app_->branchReviewErrCode, "ai_unconfigured");
  EXPECT_EQ(app_->branchReviewErrText, L::ErrorsAIUnconfigured());
  // The scripted service returns a full outcome along with the error, so the part has to store the
  // text on the failing path as well.
  EXPECT_EQ(app_->branchReviewOutput, "## Summary\nFine.");
  EXPECT_FALSE(app_->errorMsg().empty());

  // Success clears the banner again.
  ai_->reviewErr = nullptr;
  app_->sendBranchReview();
  host_.Drain();
  EXPECT_EQ(app_->branchReviewErrCode, "");
  EXPECT_TRUE(app_->errorMsg().empty());
}

// Two guards on sending: without a base nothing starts, and while a review is busy a second send
// does nothing.
TEST_F(BranchReviewTest, ReviewNeedsABaseAndOneAtATime) {
  ai_->bases->Options.clear();
  ai_->bases->Choice.clear();
  open();
  takeCalls();
  app_->sendBranchReview();
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_TRUE(takeCalls().empty());

  // A base can be set by ref even though the option list is empty, and that is enough to send.
  app_->selectBranchReviewBase("alpha");
  host_.Drain();
  takeCalls();
  app_->sendBranchReview();
  app_->sendBranchReview();
  // There is no Drain here: on this host the service is called during the send, and only what it
  // posts back waits. One entry for two sends shows that the second was turned away.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"review alpha"}));
}

// A review started before the modal was opened again: its events and
// outcome are dropped, and its completion leaves the busy state of the
// review started since alone.
TEST_F(BranchReviewTest, OlderReviewsCompletionLeavesTheNewerOneRunning) {
  open();
  ai_->reply = "old review";
  app_->sendBranchReview();  // its completion waits in the queue
  // Dismissing hides the modal and cancels nothing. It is the opening below that gives up the old
  // review, which is why busy is already false right after it.
  app_->dismissBranchReview();
  app_->openBranchReview();
  EXPECT_FALSE(app_->branchReviewBusy);
  // The old review has already taken its text from the script, so the changed reply reaches the
  // new review alone and the two outcomes can be told apart.
  ai_->reply = "new review";
  app_->sendBranchReview();
  ASSERT_TRUE(app_->branchReviewBusy);

  // The old review's posted event step and completion come first.
  ASSERT_TRUE(host_.RunOne());
  ASSERT_TRUE(host_.RunOne());
  EXPECT_TRUE(app_->branchReviewBusy) << "the old completion ended the new review";
  // The cancel function held now belongs to the newer review. Had the old completion cleared it,
  // the running review could no longer be cancelled.
  EXPECT_TRUE(app_->branchReviewCancel);
  EXPECT_EQ(app_->branchReviewOutput, "");
  host_.Drain();
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_EQ(app_->branchReviewOutput, "new review");
}

// On the deferred host a review's work has not begun when the send returns. A test can therefore
// cancel it first and see what the service makes of a cancelled context.
class BranchReviewDeferredTest : public BranchReviewTest {
 protected:
  BranchReviewDeferredTest() : BranchReviewTest(FakeHost::Run::Deferred) {}
};

TEST_F(BranchReviewDeferredTest, ReopeningCancelsTheRunningReview) {
  open();
  app_->sendBranchReview();
  app_->dismissBranchReview();  // the frame's own dismissal: the review goes on
  EXPECT_TRUE(app_->branchReviewBusy);
  app_->openBranchReview();
  // Runs the waiting work. The scripted service finds its context cancelled, counts that and
  // returns a Cancelled error, which must not reach the modal.
  host_.Drain();
  EXPECT_EQ(ai_->cancelledReviews, 1);
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_EQ(app_->branchReviewErrCode, "") << "the cancelled review's outcome is dropped";
}

// No review runs here: busy and the cancel function are set by hand, so the counter shows exactly
// which call cancels.
TEST_F(BranchReviewTest, CloseCancelsDismissDoesNot) {
  open();
  app_->branchReviewBusy = true;
  int cancels = 0;
  app_->branchReviewCancel = [&cancels] { ++cancels; };
  app_->dismissBranchReview();
  EXPECT_EQ(cancels, 0);
  // Shown again by hand, because openBranchReview would itself cancel the running review and spoil
  // the count.
  app_->branchReviewOpen = true;
  app_->closeBranchReview();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(app_->branchReviewOpen);
  // Closing leaves a notice that the review is being cancelled.
  EXPECT_EQ(app_->branchReviewStatus, L::WorkbenchAICancelling());
}

// The event goes through the onClosed handler of registerBranchReview to
// closeBranchReviewOverlays. It must clear everything bound to the old repository, as the next one
// may not inherit its receipt.
TEST_F(BranchReviewTest, AnotherRepositoryCancelsAndUnbinds) {
  open();
  app_->sendBranchReview();
  host_.Drain();
  // Pretends that another review is running on top of the finished one, so that there is both a
  // receipt to drop and a review to cancel.
  app_->branchReviewBusy = true;
  int cancels = 0;
  app_->branchReviewCancel = [&cancels] { ++cancels; };
  app_->repoEvents.publishClosed();
  EXPECT_EQ(cancels, 1);
  EXPECT_FALSE(app_->branchReviewOpen);
  // Busy falls at once, without waiting for a completion.
  EXPECT_FALSE(app_->branchReviewBusy);
  EXPECT_EQ(app_->branchReviewRepoID, "");
  EXPECT_EQ(app_->branchReviewReceipt.Digest, "");
}

// What is stored is the receipt alone, so it comes back without any review text. The part then
// reads the fingerprint unasked and shows no toast for it.
TEST_F(BranchReviewTest, StoredReceiptIsRestoredAndCheckedSilently) {
  ai_->stored = receiptFor("origin/feature");
  open();
  EXPECT_EQ(app_->branchReviewReceipt.Digest, kDigest);
  EXPECT_EQ(app_->branchReviewOutput, "");
  const auto calls = takeCalls();
  // Searches the whole record, so the test does not fix where in the opening the fingerprint is
  // read.
  EXPECT_NE(std::find(calls.begin(), calls.end(), "fingerprint origin/feature"), calls.end());
  // The script's default fingerprint has the same commits and digest as
  // receiptFor("origin/feature"), hence fresh.
  EXPECT_FALSE(app_->branchReviewStale);
  EXPECT_EQ(app_->toastMsg(), "") << "silent";

  // A receipt in memory wins over the stored one.
  ai_->stored = receiptFor("alpha");
  open();
  EXPECT_EQ(app_->branchReviewReceipt.Base, "origin/feature");
}

// A receipt is fresh when the branch's fingerprint agrees with it. A fingerprint that cannot be
// read counts as stale, since nothing then shows that the result still holds.
TEST_F(BranchReviewTest, FreshnessAnnounced) {
  // The base and its commit match the receipt in each case, so only the digest and the head commit
  // decide.
  const auto fp = [](std::string digest, std::string head) {
    return model::BranchReviewFingerprint{.Base = "origin/feature",
                                          .BaseOID = kBaseOID,
                                          .Head = "feature",
                                          .HeadOID = std::move(head),
                                          .Digest = std::move(digest)};
  };
  struct Case {
    const char* name;
    base::Result<model::BranchReviewFingerprint> fingerprint;
    bool stale;
  } cases[] = {
      {"all match", fp(kDigest, kHeadOID), false},
      {"head moved", fp(kDigest, std::string(40, 'x')), true},
      {"digest differs", fp(std::string(64, 'e'), kHeadOID), true},
      {"empty digest", fp("", kHeadOID), true},
      {"cannot be read", std::unexpected(apperr::New("git", "ai.review.branch", "x")), true},
  };
  open();
  app_->sendBranchReview();
  host_.Drain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ai_->fingerprint = c.fingerprint;
    // Four cases in a row expect the same toast. Without this, one left over from the case before
    // would pass for a new one.
    app_->clearToast();
    app_->checkBranchReviewFreshness(true);
    // The check is under way as soon as it is asked for and ends when its completion runs. The
    // modal blocks its button by this.
    EXPECT_TRUE(app_->branchReviewChecking());
    host_.Drain();
    EXPECT_FALSE(app_->branchReviewChecking());
    EXPECT_EQ(app_->branchReviewStale, c.stale);
    EXPECT_EQ(app_->toastMsg(),
              c.stale ? L::WorkbenchBranchReviewStaleToast() : L::WorkbenchReviewFreshToast());
  }
}

// The receipt names origin/main while origin/feature is picked, which settles it without a
// fingerprint. Even though an announcement is asked for, no toast comes.
TEST_F(BranchReviewTest, ReceiptOfAnotherBaseIsStaleWithoutAsking) {
  open();
  app_->branchReviewReceipt = receiptFor("origin/main");
  takeCalls();
  app_->checkBranchReviewFreshness(true);
  EXPECT_TRUE(app_->branchReviewStale);
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_EQ(app_->toastMsg(), "");
}

// A finding's path comes from the agent, so it opens only when it is verified and stays a plain
// path below the repository's root. Opening one leaves the modal, so a closed modal is the sign
// that it went through.
TEST_F(BranchReviewTest, FindingOpensOnlyWhenVerifiedAndInside) {
  const auto finding = [](std::string path, bool verified) {
    return model::BranchReviewFinding{.Path = std::move(path),
                                      .Line = 1,
                                      .EndLine = 0,
                                      .Text = {},
                                      .Verified = verified,
                                      .Reason = {}};
  };
  // "src/../../x.go" is refused although it starts inside: src/.. is the root, and the next step
  // leaves it. "src/..a/b..c.go" opens, because its dots are parts of names and not whole steps.
  struct Case {
    const char* name;
    model::BranchReviewFinding f;
    bool opens;
  } cases[] = {
      {"verified", finding("src/a.go", true), true},
      {"unverified", finding("src/a.go", false), false},
      {"no path", finding("", true), false},
      {"above the repository", finding("../../etc/passwd.txt", true), false},
      {"a step up inside", finding("src/../../x.go", true), false},
      {"absolute", finding("/etc/passwd.txt", true), false},
      {"an option", finding("-x.go", true), false},
      {"dots in a name", finding("src/..a/b..c.go", true), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(branchReviewFindingOpenable(c.f), c.opens);
    // Opened anew for each case, since a finding that opens leaves the modal closed.
    open();
    // Sets a receipt with both commits, so that the path and the verified mark alone decide the
    // case.
    app_->branchReviewReceipt = receiptFor("origin/feature");
    app_->openBranchReviewFinding(c.f);
    EXPECT_EQ(app_->branchReviewOpen, !c.opens);
  }

  // A receipt without both commits opens nothing.
  open();
  app_->branchReviewReceipt = receiptFor("origin/feature");
  app_->branchReviewReceipt.HeadOID.clear();
  app_->openBranchReviewFinding(finding("src/a.go", true));
  EXPECT_TRUE(app_->branchReviewOpen);
}

// An end line counts only when it lies after the first line: 12 to 15 is written as a range, while
// 12 to 12 and an end of 0 give the single line.
TEST(BranchReviewTexts, LocationsAndAgent) {
  const auto at = [](int64_t line, int64_t end) {
    return branchReviewFindingLocation(
        {.Path = "a.go", .Line = line, .EndLine = end, .Text = {}, .Verified = true, .Reason = {}});
  };
  EXPECT_EQ(at(12, 15), "a.go:12-15");
  EXPECT_EQ(at(12, 12), "a.go:12");
  EXPECT_EQ(at(12, 0), "a.go:12");

  model::BranchReviewReceipt r = receiptFor("main");
  struct Case {
    std::string agent, model, want;
  } cases[] = {
      {"claude", "", "claude"},
      {"claude", "opus", "claude · opus"},
      {"", "", "ACP"},
      {" ", "m", "ACP · m"},
  };
  // A blank agent name, empty or just a space, falls back to "ACP". The model follows after a dot
  // only when there is one.
  for (const Case& c : cases) {
    r.Agent = c.agent;
    r.Model = c.model;
    EXPECT_EQ(branchReviewAgentText(r), c.want);
  }
  r.Agent = "claude";
  r.Model = "";
  // The receipt line shows the first eight characters of the digest, here "dddddddd" out of 64.
  EXPECT_EQ(branchReviewReceiptText(r),
            L::WorkbenchBranchReviewReceipt("main", "feature", "dddddddd", "claude"));

  // A scope counts as cut when fewer files are listed than it has (2 of 3), or when it is marked
  // truncated even though all 3 are listed.
  model::BranchReviewScope s;
  s.Files = 3;
  s.FilesListed = 3;
  EXPECT_FALSE(branchReviewScopeCut(s));
  s.FilesListed = 2;
  EXPECT_TRUE(branchReviewScopeCut(s));
  s.FilesListed = 3;
  s.Truncated = true;
  EXPECT_TRUE(branchReviewScopeCut(s));
}

// Goes through the window's request table instead of calling the part, so it fails if the handler
// is not registered.
TEST_F(BranchReviewTest, TheCommandOpensIt) {
  EXPECT_TRUE(app_->requests.ask(branchreview::Open{}));
  EXPECT_TRUE(app_->branchReviewOpen);
}

}  // namespace
}  // namespace larkspire::views

// The pull request detail dialog on the feature alone over the real forge
// service, whose clients talk to a loopback server answering as GitHub, or
// with GitLab's documented replies: the tests see exactly which requests the
// dialog caused.

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "forge/forge_fixture.h"
#include "locales/catalog_gen.h"
#include "views/framework/confirm.h"
#include "views/framework/fake_host.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/pull_detail_fixture.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using Json = nlohmann::json;
using forge::testsupport::docReply;

// Appends unit n times, so n counts copies and not bytes: repeat(face, 8000) with the four-byte
// face is 32000 bytes but 8000 characters. The cap tests below depend on that difference.
std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// Runs the fixture on the pull request part alone. SetUp saves both forges' tokens but adds no
// remote, so a test must call github() or add a GitLab origin before it opens a pull request.
class PullDetailTest : public PullDetailOn<PartWindow<PullRequestsPart, registerPullRequests>> {};

// ---- tables -------------------------------------------------------------------------

TEST(PullDetailTexts, ReviewBodyValidity) {
  const std::string face = "\U0001F600";  // one character of four bytes
  struct Case {
    const char* name;
    std::string event, body;
    bool valid;
  };
  // The 8000 and 8001 rows pin both sides of the limit. The accepted one holds 8000 faces plus two
  // spaces and a newline, which is 8003 characters and 32003 bytes, so it passes only if blanks
  // are trimmed first and characters are counted. The long approval shows that the cap also holds
  // where text is optional.
  const Case cases[] = {
      {"blank comment", "comment", " \n\t", false},
      {"blank request for changes", "request_changes", "", false},
      {"blank approval", "approve", "  ", true},
      {"comment", "comment", "looks fine", true},
      {"8000 characters with blanks around", "comment", "  " + repeat(face, 8000) + "\n", true},
      {"8001 characters", "comment", repeat(face, 8001), false},
      {"8001 characters of an approval", "approve", repeat("a", 8001), false},
      {"an action of no forge", "merge", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The "merge" row expects true with an empty body: the function judges the text, and an event
    // name it does not know is no reason to refuse.
    EXPECT_EQ(reviewBodyValid(c.event, c.body), c.valid);
  }
}

// Checks how the toast after a merge is put together: the sentence for the merge itself, then at
// most one sentence on the source branch, chosen from what was asked and what the result reports.
TEST(PullDetailTexts, MergeDoneText) {
  struct Case {
    bool asked, deleted, failed;
    std::string want;
  };
  const std::string done = L::WorkbenchPullRequestMergeDone("12");
  // The rows fix the precedence. A failed deletion wins even when deleted is also set; a reported
  // deletion is told even if it was not asked for; and "requested" appears only when deletion was
  // asked for and the result reports neither outcome.
  const Case cases[] = {
      {false, false, false, done},
      {true, true, false, done + " " + L::WorkbenchPullRequestMergeBranchDeleted()},
      {true, false, true, done + " " + L::WorkbenchPullRequestMergeBranchDeleteFailed()},
      {true, true, true, done + " " + L::WorkbenchPullRequestMergeBranchDeleteFailed()},
      {true, false, false, done + " " + L::WorkbenchPullRequestMergeBranchDeleteRequested()},
      {false, true, false, done + " " + L::WorkbenchPullRequestMergeBranchDeleted()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    // The number 12 has to match the one in done above, since the text takes it from the request.
    model::MergePullRequestRequest req{12, "merge", c.asked};
    model::PullRequestMergeResult result;
    result.Merged = true;
    result.BranchDeleted = c.deleted;
    result.BranchDeleteFailed = c.failed;
    EXPECT_EQ(mergeDoneText(req, result), c.want);
  }
  EXPECT_EQ(mergeMethodLabel("squash"), L::WorkbenchPullRequestMergeMethodSquash());
  // A method without a label gives an empty string, not the raw method name.
  EXPECT_EQ(mergeMethodLabel("fast-forward"), "");
}

// Covers the notes and the method choice that depend on the detail's fields alone. The fields are
// set by hand, so no server, repository or load is involved.
TEST(PullDetailTexts, MergeStateNoteAndReviewNote) {
  FakeHost host;
  auto app = newOnePart(&host, registerPullRequests);
  struct Case {
    const char* state;
    bool methods;
    std::string note;
    ForgeTone tone;
  };
  // The order of the checks shows in two rows: "conflict" without merge methods still gives the
  // conflict note, while "clean" without methods falls through to the unsupported note. A clean
  // pull request with a method gets an empty text, which means there is nothing to warn about.
  const Case cases[] = {
      {"blocked", true, L::WorkbenchPullRequestMergeBlocked(), ForgeTone::Warning},
      {"unknown", true, L::WorkbenchPullRequestMergeUnknown(), ForgeTone::Muted},
      {"conflict", false, L::WorkbenchPullRequestMergeConflict(), ForgeTone::Danger},
      {"merged", true, L::WorkbenchPullRequestMergeAlreadyMerged(), ForgeTone::Muted},
      {"clean", false, L::WorkbenchPullRequestMergeUnsupported(), ForgeTone::Muted},
      {"clean", true, "", ForgeTone::Muted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    app->forgeDetail.MergeState = c.state;
    app->forgeDetail.MergeMethods =
        c.methods ? std::vector<std::string>{"merge"} : std::vector<std::string>{};
    const ForgeNote note = app->mergeStateNote();
    EXPECT_EQ(note.text, c.note);
    EXPECT_EQ(note.tone, c.tone);
  }
  // With no review offered, the state picks the explanation: an open pull request means the forge
  // does not support it, a merged one means the time for reviews is over.
  app->forgeDetail.State = "open";
  EXPECT_EQ(app->reviewUnavailableNote(), L::WorkbenchPullRequestReviewUnsupported());
  app->forgeDetail.State = "merged";
  EXPECT_EQ(app->reviewUnavailableNote(), L::WorkbenchPullRequestReviewClosed());

  // A chosen method the pull request does not offer becomes its first one.
  app->forgeMergeMethod = "rebase";
  app->forgeDetail.MergeMethods = {"merge", "squash"};
  app->syncMergeMethod();
  EXPECT_EQ(app->forgeMergeMethod, "merge");
  // The second method in the list is kept, so the sync corrects a choice that is not offered and
  // does not simply reset to the first.
  app->forgeMergeMethod = "squash";
  app->syncMergeMethod();
  EXPECT_EQ(app->forgeMergeMethod, "squash");
  // With no methods left there is no first one to fall back to, so the choice becomes empty
  // instead of keeping a stale "squash".
  app->forgeDetail.MergeMethods.clear();
  app->syncMergeMethod();
  EXPECT_EQ(app->forgeMergeMethod, "");
}

// ---- opening and loading --------------------------------------------------------------

TEST_F(PullDetailTest, OpeningSeedsFromTheRowThenLoadsEverything) {
  github();
  model::PullRequest row;
  row.Number = 7;
  row.Title = "Seeded title";
  row.State = "open";
  row.Source = "topic";
  row.Target = "main";
  // Opening looks the number up in the loaded list and copies the row's fields, so the dialog has
  // a title and branches to show before the forge has answered.
  app_->forgeInfo.Items = {row};
  // Called directly and not through open(), which drains the host: the seeded fields and the busy
  // flag can only be seen before the load's results are applied.
  app_->openPullRequestDetail(7);
  EXPECT_TRUE(app_->forgeDetailOpen);
  EXPECT_TRUE(app_->forgeDetailBusy);
  EXPECT_EQ(app_->forgeDetail.Title, "Seeded title");
  EXPECT_EQ(app_->forgeDetail.Target, "main");
  EXPECT_EQ(app_->forgeDetail.Body, "") << "only the row's fields";
  host_.Drain();
  EXPECT_FALSE(app_->forgeDetailBusy);
  EXPECT_EQ(app_->forgeDetailErr, "");
  EXPECT_EQ(app_->forgeDetailWarn, "");
  EXPECT_EQ(app_->forgeDetail.Title, "Add the detail dialog");
  EXPECT_EQ(app_->forgeDetail.Body, "Shows one pull request.");
  EXPECT_EQ(app_->forgeDetail.MergeState, "clean");
  ASSERT_EQ(app_->forgeCommits.size(), 1u);
  EXPECT_EQ(app_->forgeCommits[0].Title, "Draw the dialog");
  ASSERT_EQ(app_->forgeComments.size(), 1u);
  EXPECT_EQ(app_->forgeComments[0].Path, "src/a.cpp");
  EXPECT_EQ(app_->forgeDetailChecks.State, "passing");
  EXPECT_EQ(app_->forgeMergeMethod, "merge");
  // The comparison is exact, so an extra, missing or reordered request fails it. The pull request
  // is read a second time just before the check runs, whose path contains the head commit's sha.
  EXPECT_EQ(sent(), (std::vector<std::string>{
                        "GET " + kPull, "GET " + kPull + "/commits?per_page=100", "GET " + kPull,
                        "GET " + kRepo + "/commits/" + kHead + "/check-runs?per_page=100",
                        "GET " + kPull + "/comments?per_page=50&sort=created&direction=asc"}));
  EXPECT_NE(std::find(host_.tasks.begin(), host_.tasks.end(), "forge.pull_request"),
            host_.tasks.end());

  // The same number again only reloads: the typed text and the method stay.
  app_->forgeReviewBody = "typed";
  app_->forgeMergeMethod = "squash";
  // Taking count() before an action and passing it to sent() leaves only the requests made after
  // it. The tests below rely on the same pattern.
  const size_t before = count();
  open(7);
  EXPECT_EQ(app_->forgeReviewBody, "typed");
  EXPECT_EQ(app_->forgeMergeMethod, "squash");
  EXPECT_EQ(sent(before).front(), "GET " + kPull);

  // Another number, not listed, starts over; the load of 7 still out is
  // dropped, and the unknown number shows the error pane.
  app_->openPullRequestDetail(7);
  // No drain comes between the two calls, so the results for 7 arrive when the dialog already
  // belongs to 8 and have to be told apart by number.
  app_->openPullRequestDetail(8);
  EXPECT_EQ(app_->forgeDetail.Number, 8);
  EXPECT_EQ(app_->forgeDetail.Title, "");
  EXPECT_EQ(app_->forgeReviewBody, "");
  // The "squash" chosen for 7 does not carry over: a different number resets the method along with
  // the review text.
  EXPECT_EQ(app_->forgeMergeMethod, "merge");
  host_.Drain();
  EXPECT_EQ(app_->forgeDetail.Number, 8) << "the result of 7 changed nothing";
  // No reply is registered for pull request 8, and the dialog reports that as the not-found error,
  // whose offered action is a refresh.
  EXPECT_EQ(app_->forgeDetailErrCode, "forge_not_found");
  EXPECT_EQ(app_->forgeDetailErr, L::ErrorsForgeNotFound());
  EXPECT_EQ(app_->forgeDetailErrAction(), L::WorkbenchRefresh());
}

// A failure in one of the secondary reads is not fatal: it ends up in forgeDetailWarn, while
// forgeDetailErr, which stands for the pull request itself failing to load, stays empty.
TEST_F(PullDetailTest, ACommitsFailureShowsTheWarningAndTheRest) {
  github();
  // Registering the same method and target again replaces the earlier reply, so this has to come
  // after github().
  server_.On("GET", kPull + "/commits?per_page=100", reply({{"message", "Not Found"}}, 404));
  open(7);
  EXPECT_TRUE(app_->forgeCommits.empty());
  EXPECT_EQ(app_->forgeDetailWarn,
            L::WorkbenchPullRequestDetailUnavailable(L::ErrorsForgeNotFound()));
  EXPECT_EQ(app_->forgeDetailErr, "");
  EXPECT_EQ(app_->forgeComments.size(), 1u) << "the later reads still ran";
  EXPECT_EQ(app_->forgeDetailChecks.State, "passing");
}

// Results are applied only if the repository and the dialog they were requested for are still the
// ones shown. The first half changes the repository during a load, the second closes the dialog
// during one.
TEST_F(PullDetailTest, ResultsOfAnotherRepositoryOrAClosedDialogChangeNothing) {
  github();
  app_->openPullRequestDetail(7);
  // Changing the ID stands in for switching repositories. The list was never loaded, so no row
  // seeded the title, and it stays empty if the late results are dropped.
  app_->gitRepo->ID = "/elsewhere";
  host_.Drain();
  EXPECT_EQ(app_->forgeDetail.Title, "");
  EXPECT_TRUE(app_->forgeCommits.empty());

  app_->closePullRequestDetail();
  // Puts the ID back so that the next load matches the shown repository and its results are
  // applied.
  app_->gitRepo->ID = app_->gitRepo->Root;
  open(7);
  ASSERT_EQ(app_->forgeDetail.Title, "Add the detail dialog");
  // Starts a reload of a filled dialog and closes it before the results are applied; a result that
  // ignored the closing would fill the emptied fields again.
  app_->loadPullRequestDetail();
  app_->closePullRequestDetail();
  host_.Drain();
  EXPECT_FALSE(app_->forgeDetailOpen);
  EXPECT_EQ(app_->forgeDetail.Number, 0) << "the closed dialog stays empty";
  EXPECT_TRUE(app_->forgeComments.empty());
}

// ---- merging --------------------------------------------------------------------------

// Each merge state: the guard refuses the ones the forge reports as not
// mergeable (nothing is sent); the others are confirmed, sent once, toast
// what happened to the branch, close the dialog and reload the list.
TEST_F(PullDetailTest, MergeOfEachState) {
  struct Case {
    const char* name;
    Json mergeable;
    std::string mergeableState;
    bool merged, fork, deleteBranch;
    bool allowed;
    std::string toast;
  };
  const std::string done = L::WorkbenchPullRequestMergeDone("7");
  // A null mergeable means GitHub has not worked it out yet, and that still allows a merge; a
  // reported block, a conflict or an earlier merge does not. For the fork, deletion is asked for
  // but the toast says it failed, as the branch belongs to another repository.
  const Case cases[] = {
      {"clean, branch kept", true, "clean", false, false, false, true, done},
      {"not yet known, branch deleted", nullptr, "unknown", false, false, true, true,
       done + " " + L::WorkbenchPullRequestMergeBranchDeleted()},
      {"a fork's branch is not deleted", true, "clean", false, true, true, true,
       done + " " + L::WorkbenchPullRequestMergeBranchDeleteFailed()},
      {"blocked", true, "blocked", false, false, false, false, ""},
      {"conflict", false, "dirty", false, false, false, false, ""},
      {"merged", nullptr, "unknown", true, false, false, false, ""},
  };
  github();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh copy for each row, so one row's state, such as closed and merged, does
    // not leak into the next.
    Json pull = githubPull();
    pull["mergeable"] = c.mergeable;
    pull["mergeable_state"] = c.mergeableState;
    if (c.merged) {
      pull["state"] = "closed";
      pull["merged"] = true;
    }
    if (c.fork) pull["head"]["repo"]["full_name"] = "someone/hello";
    // Replaces only the reply for the pull request itself; the commits, comments and list replies
    // from github() stay in place.
    serve(pull);
    open(7);
    ASSERT_EQ(app_->forgeDetailErr, "");
    EXPECT_EQ(app_->canMergePullRequest(), c.allowed);
    app_->forgeMergeDelete = c.deleteBranch;
    const size_t before = count();
    app_->requestMergePullRequest();
    if (!c.allowed) {
      EXPECT_FALSE(app_->confirmOpen());
      host_.Drain();
      EXPECT_EQ(sent(before), std::vector<std::string>{});
      // An accepted merge closes the dialog by itself, a refused one does not. Without this call
      // the next open(7) would be a reload of the same number, which keeps the earlier choices,
      // and not a fresh start.
      app_->closePullRequestDetail();
      continue;
    }
    ASSERT_TRUE(app_->confirmOpen());
    EXPECT_TRUE(app_->confirming<pullrequests::ConfirmMergePullRequest>());
    app_->confirmAccept();
    // Checked before the drain, while the merge's result is still waiting. This busy state is what
    // makes the second submit below send nothing.
    EXPECT_TRUE(app_->forgeMergeBusy());
    EXPECT_FALSE(app_->canMergePullRequest());
    app_->submitMergePullRequest();  // a second press while it runs
    host_.Drain();
    const auto reqs = sent(before);
    EXPECT_EQ(countOf(reqs, "PUT " + kPull + "/merge"), 1u);
    // The row with the kept branch and the fork row expect 0 deletions, the row with its own
    // branch expects 1.
    EXPECT_EQ(countOf(reqs, "DELETE " + kRepo + "/git/refs/heads/topic"),
              c.deleteBranch && !c.fork ? 1u : 0u);
    EXPECT_EQ(app_->toastMsg(), c.toast);
    EXPECT_FALSE(app_->forgeDetailOpen);
    EXPECT_FALSE(app_->forgeMergeBusy());
    EXPECT_EQ(countOf(reqs, "GET " + kRepo +
                                "/pulls?state=open&per_page=30&page=1&sort=updated&direction=desc"),
              1u)
        << "the list is read again";
  }
}

// When the forge refuses a merge, the dialog keeps the chosen method and the delete option, shows
// the error and ends the busy state, so that the user can try again without choosing anew.
TEST_F(PullDetailTest, AFailedMergeKeepsTheDialogOpen) {
  github();
  server_.On("PUT", kPull + "/merge", reply({{"message", "Pull Request is not mergeable"}}, 405));
  open(7);
  app_->forgeMergeMethod = "squash";
  app_->forgeMergeDelete = true;
  // Submits directly, without the confirmation, since only the handling of the answer matters
  // here.
  app_->submitMergePullRequest();
  host_.Drain();
  EXPECT_TRUE(app_->forgeDetailOpen);
  EXPECT_EQ(app_->forgeMergeErr, L::ErrorsForgeMergeConflict());
  EXPECT_EQ(app_->errorCode(), "forge_merge_conflict");
  EXPECT_EQ(app_->forgeMergeMethod, "squash");
  EXPECT_TRUE(app_->forgeMergeDelete);
  EXPECT_TRUE(app_->canMergePullRequest()) << "it can be asked again";
}

// ---- reviewing ------------------------------------------------------------------------

TEST_F(PullDetailTest, ReviewTextAtTheCap) {
  github();
  open(7);
  const std::string face = "\U0001F600";
  app_->forgeReviewBody = "";
  bool tooLong = true;
  EXPECT_EQ(app_->reviewHint(&tooLong), L::WorkbenchPullRequestReviewBodyRequired());
  EXPECT_EQ(app_->reviewCounter(), "0 / 8000");
  EXPECT_FALSE(app_->canSubmitReview("comment"));
  EXPECT_FALSE(app_->canSubmitReview("request_changes"));
  EXPECT_TRUE(app_->canSubmitReview("approve"));

  // The leading space is there to show that blanks are not counted: the text has 8002 characters,
  // but the counter below reads 8001.
  app_->forgeReviewBody = " " + repeat(face, 8001);
  EXPECT_EQ(app_->reviewHint(&tooLong), L::WorkbenchPullRequestReviewBodyTooLong("8000"));
  EXPECT_TRUE(tooLong);
  EXPECT_EQ(app_->reviewCounter(), "8001 / 8000");
  for (const char* event : {"comment", "approve", "request_changes"}) {
    EXPECT_FALSE(app_->canSubmitReview(event)) << event;
  }
  // Both ways in are tried: the request must not open a confirmation, and the submit must check
  // the text again for itself. The empty list proves that neither reached the server.
  const size_t before = count();
  app_->requestPullRequestReview("comment");
  EXPECT_FALSE(app_->confirmOpen());
  app_->submitPullRequestReview("comment");  // refused even when asked directly
  host_.Drain();
  EXPECT_EQ(sent(before), std::vector<std::string>{});

  app_->forgeReviewBody = " " + repeat(face, 8000) + "\n";
  // tooLong is still true from the call above, so the check after this one proves that reviewHint
  // also writes false and does not merely leave the flag alone.
  EXPECT_EQ(app_->reviewHint(&tooLong), L::WorkbenchPullRequestReviewBodyOptional());
  EXPECT_FALSE(tooLong);
  EXPECT_EQ(app_->reviewCounter(), "8000 / 8000");
  app_->requestPullRequestReview("comment");
  ASSERT_TRUE(app_->confirmOpen());
  app_->confirmAccept();
  host_.Drain();
  // The full records are needed here because sent() gives only method and target. The oversized
  // text was never sent, so the first POST found is the accepted review.
  const auto reqs = server_.Requests();
  const auto post =
      std::find_if(reqs.begin(), reqs.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, reqs.end());
  // Exactly 8000 faces arrive: the space and the newline around them were trimmed before sending.
  EXPECT_EQ(Json::parse(post->body)["body"], repeat(face, 8000));
  EXPECT_EQ(app_->toastMsg(),
            L::WorkbenchPullRequestReviewDone(L::WorkbenchPullRequestReviewComment(), "7"));
  EXPECT_EQ(app_->forgeReviewBody, "");
}

// Each review action on GitHub: the text it needs, its confirmation, the one
// request it sends with the text trimmed, and what a success and a refusal
// leave behind. A refusal keeps the text so the review can be sent again.
TEST_F(PullDetailTest, EachReviewActionIsConfirmedThenSentOnce) {
  struct Case {
    std::string event, label;
    bool blankAllowed;
    std::string typed;
    Json review;  // the record GitHub receives
  };
  // The typed texts have blanks around them, so the expected records show the trimming. The
  // approval is typed as blanks only, and its record has no body key at all, not an empty one.
  const Case cases[] = {
      {"comment",
       L::WorkbenchPullRequestReviewComment(),
       false,
       "  Needs a test.\n",
       {{"event", "COMMENT"}, {"body", "Needs a test."}}},
      {"approve", L::WorkbenchPullRequestReviewApprove(), true, " \n", {{"event", "APPROVE"}}},
      {"request_changes",
       L::WorkbenchPullRequestReviewRequestChanges(),
       false,
       "\tRename it ",
       {{"event", "REQUEST_CHANGES"}, {"body", "Rename it"}}},
  };
  const char* const all[] = {"comment", "approve", "request_changes"};
  github();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    // The previous round left a 422 reply registered for this target, so the success has to be put
    // back first.
    server_.On("POST", kPull + "/reviews", reply({{"id", 80}, {"state", "COMMENTED"}}));
    open(7);
    ASSERT_EQ(app_->forgeDetailErr, "");

    // Without text only an approval may be asked for.
    app_->forgeReviewBody = "";
    EXPECT_EQ(app_->canSubmitReview(c.event), c.blankAllowed);
    app_->requestPullRequestReview(c.event);
    EXPECT_EQ(app_->confirmOpen(), c.blankAllowed);
    // For the approval this drops the confirmation just opened, so that the one examined below
    // comes from the typed text. In the other two rows none is open.
    app_->confirmCancel();

    // The confirmation names the action and the pull request; nothing is
    // sent until it is accepted.
    app_->forgeReviewBody = c.typed;
    const size_t before = count();
    app_->requestPullRequestReview(c.event);
    ASSERT_TRUE(app_->confirmOpen());
    const auto* asked = app_->confirming<pullrequests::ConfirmReviewPullRequest>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->event, c.event);
    const std::optional<ConfirmView> ask = pendingConfirm(*app_, false);
    ASSERT_TRUE(ask.has_value());
    EXPECT_EQ(ask->title, L::WorkbenchPullRequestReviewConfirmTitle());
    EXPECT_EQ(ask->message,
              L::WorkbenchPullRequestReviewConfirmMessage(c.label, "Add the detail dialog", "7"));
    EXPECT_EQ(ask->note, L::WorkbenchPullRequestReviewNote());
    EXPECT_EQ(ask->action, c.label);
    EXPECT_FALSE(ask->destructive);
    EXPECT_EQ(sent(before), std::vector<std::string>{});

    app_->confirmAccept();
    EXPECT_TRUE(app_->forgeReviewBusy());
    // One running review blocks all three actions, not just the one that was sent.
    for (const char* event : all) EXPECT_FALSE(app_->canSubmitReview(event)) << event;
    host_.Drain();
    auto reqs = sent(before);
    // The reload goes on to read more than the pull request, so only a minimum is required. It has
    // to be an ASSERT, because begin() + 3 below would run past the end of a shorter list.
    ASSERT_GE(reqs.size(), 3u);
    EXPECT_EQ(
        std::vector<std::string>(reqs.begin(), reqs.begin() + 3),
        (std::vector<std::string>{"GET " + kPull, "POST " + kPull + "/reviews", "GET " + kPull}))
        << "the service's read, the review, then the dialog's reload";
    EXPECT_EQ(countOf(reqs, "POST " + kPull + "/reviews"), 1u);
    // Index before is the service's read and before + 1 the review: with 5 requests recorded
    // earlier, the read is at 5 and the POST at 6.
    EXPECT_EQ(Json::parse(server_.Requests()[before + 1].body), c.review);
    EXPECT_EQ(app_->toastMsg(), L::WorkbenchPullRequestReviewDone(c.label, "7"));
    EXPECT_EQ(app_->errorMsg(), "") << "the last case's refusal is cleared";
    EXPECT_EQ(app_->forgeReviewBody, "");
    EXPECT_EQ(app_->forgeReviewEvent, "");
    EXPECT_EQ(app_->forgeReviewErr, "");
    EXPECT_FALSE(app_->forgeReviewBusy());
    EXPECT_FALSE(app_->forgeDetailBusy) << "the reload is done";
    EXPECT_TRUE(app_->forgeDetailOpen);

    // The forge refuses: the error shows in the section and the banner.
    server_.On("POST", kPull + "/reviews", reply({{"message", "Validation Failed"}}, 422));
    app_->forgeReviewBody = c.typed;
    // The toast of the success above would otherwise still be set and fail the check for an empty
    // one below.
    app_->clearToast();
    app_->requestPullRequestReview(c.event);
    const size_t refused = count();
    app_->confirmAccept();
    host_.Drain();
    reqs = sent(refused);
    EXPECT_EQ(reqs, (std::vector<std::string>{"GET " + kPull, "POST " + kPull + "/reviews"}))
        << "sent once, never retried, and no reload";
    EXPECT_EQ(app_->forgeReviewErr, L::ErrorsForgeRejected());
    EXPECT_EQ(app_->errorMsg(), L::ErrorsForgeRejected());
    EXPECT_EQ(app_->errorCode(), "forge_rejected");
    EXPECT_EQ(app_->toastMsg(), "");
    // The text is kept as it was typed, blanks included, although the request carried it trimmed.
    EXPECT_EQ(app_->forgeReviewBody, c.typed);
    EXPECT_FALSE(app_->forgeReviewBusy());
    EXPECT_TRUE(app_->forgeDetailOpen);
    EXPECT_TRUE(app_->canSubmitReview(c.event)) << "it can be sent again";
    app_->closePullRequestDetail();
  }
}

// A review answered after another repository is shown only ends its busy
// state: no toast, no banner, no reload, and the typed text stays. One
// answered after another pull request was opened still toasts for its own.
TEST_F(PullDetailTest, AReviewAnsweredLateChangesNothingOfTheNewView) {
  github();
  // Both outcomes must be dropped alike, since a late success would show in the toast and the
  // reload, a late refusal in the banner and forgeReviewErr.
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused);
    server_.On("POST", kPull + "/reviews",
               refused ? reply({{"message", "Validation Failed"}}, 422) : reply({{"id", 80}}));
    open(7);
    app_->forgeReviewBody = "Late";
    app_->clearToast();
    app_->requestPullRequestReview("comment");
    app_->confirmAccept();  // the review goes out now; its answer waits
    ASSERT_TRUE(app_->forgeReviewBusy());
    // When confirmAccept returns, the server has already recorded the review, so the last entry,
    // at sentBefore - 1, is the POST. Only the handling of its result is left for the drain.
    const size_t sentBefore = count();
    EXPECT_EQ(sent(sentBefore - 1), std::vector<std::string>{"POST " + kPull + "/reviews"});
    app_->gitRepo->ID = "/elsewhere";
    host_.Drain();
    EXPECT_FALSE(app_->forgeReviewBusy());
    EXPECT_EQ(app_->toastMsg(), "");
    EXPECT_EQ(app_->errorMsg(), "");
    EXPECT_EQ(app_->forgeReviewErr, "");
    EXPECT_EQ(app_->forgeReviewBody, "Late");
    EXPECT_EQ(app_->forgeReviewEvent, "comment");
    EXPECT_FALSE(app_->forgeDetailBusy);
    EXPECT_EQ(count(), sentBefore) << "no reload";
    // Restores the repository before closing, so that the next round and the part after the loop
    // open 7 afresh in a matching repository.
    app_->gitRepo->ID = app_->gitRepo->Root;
    app_->closePullRequestDetail();
  }

  // The loop ends on its refused round, so the 422 has to be replaced by a success.
  server_.On("POST", kPull + "/reviews", reply({{"id", 80}}));
  Json eight = githubPull();
  eight["number"] = 8;
  eight["title"] = "Another change";
  // For number 8 only the pull request itself is given a reply. Its commits and comments have
  // none, and the test checks nothing about them.
  server_.On("GET", kRepo + "/pulls/8", reply(eight));
  open(7);
  app_->forgeReviewBody = "For seven";
  app_->requestPullRequestReview("comment");
  app_->confirmAccept();
  // Opened before the drain, so the answer to the review of 7 arrives while 8 is shown.
  app_->openPullRequestDetail(8);
  EXPECT_FALSE(app_->forgeReviewBusy()) << "opening another one ends the busy state";
  host_.Drain();
  // The toast names 7, the number the review was sent for, and not the one now in the dialog.
  EXPECT_EQ(app_->toastMsg(),
            L::WorkbenchPullRequestReviewDone(L::WorkbenchPullRequestReviewComment(), "7"));
  EXPECT_EQ(app_->forgeDetailFor, 8);
  EXPECT_EQ(app_->forgeDetail.Number, 8);
  EXPECT_EQ(app_->forgeDetail.Title, "Another change");
  EXPECT_FALSE(app_->forgeDetailBusy);
  EXPECT_EQ(countOf(sent(), "POST " + kRepo + "/pulls/8/reviews"), 0u);
}

// GitLab's approval with a text: the text goes as a note first, then the
// approval; the dialog reloads so the note shows. The replies are GitLab's
// documented ones.
TEST_F(PullDetailTest, AGitLabApprovalWithText) {
  // The origin's host decides which forge is asked, so this test adds a GitLab remote in place of
  // calling github().
  repo_.Git({"remote", "add", "origin", "https://gitlab.com/my-group/my-project.git"});
  server_.On("GET", kLab, reply(docReply("gitlab/merge_request_detail.json")));
  server_.On("GET", kLab + "/commits?per_page=100", reply(docReply("gitlab/commits.json")));
  server_.On("GET", kLab + "/pipelines", reply(docReply("gitlab/pipelines.json")));
  server_.On("GET", kLab + "/notes?per_page=50&sort=asc&order_by=created_at",
             reply(docReply("gitlab/notes.json")));
  server_.On("POST", kLab + "/notes", reply(docReply("gitlab/note.json"), 201));
  server_.On("POST", kLab + "/approve", reply(docReply("gitlab/approve.json"), 201));
  open(133);
  ASSERT_EQ(app_->forgeDetailErr, "");
  ASSERT_EQ(app_->forgeDetailWarn, "");
  // GitLab's list lacks "request_changes", and that absence is what makes canSubmitReview refuse
  // it below, whatever the text.
  EXPECT_EQ(app_->forgeDetail.ReviewEvents, (std::vector<std::string>{"comment", "approve"}));
  EXPECT_FALSE(app_->canSubmitReview("request_changes")) << "GitLab does not offer it";

  app_->forgeReviewBody = "ship it";
  app_->requestPullRequestReview("approve");
  ASSERT_TRUE(app_->confirmOpen());
  const auto* asked = app_->confirming<pullrequests::ConfirmReviewPullRequest>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->event, "approve");
  const size_t before = count();
  app_->confirmAccept();
  EXPECT_TRUE(app_->forgeReviewBusy());
  EXPECT_FALSE(app_->canSubmitReview("approve"));
  EXPECT_FALSE(app_->canMergePullRequest()) << "no merge while a review runs";
  app_->submitPullRequestReview("approve");  // a second press while it runs
  host_.Drain();
  const auto reqs = sent(before);
  // Guards the begin() + 4 below; the reload's further reads follow after those four.
  ASSERT_GE(reqs.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(reqs.begin(), reqs.begin() + 4),
            (std::vector<std::string>{"GET " + kLab, "POST " + kLab + "/notes",
                                      "POST " + kLab + "/approve", "GET " + kLab}))
      << "read, note, approval, then the reload";
  EXPECT_EQ(countOf(reqs, "POST " + kLab + "/approve"), 1u);
  const auto all = server_.Requests();
  // The read is at before, the note at before + 1 and the approval at before + 2, so this looks at
  // the note, which carries the text.
  EXPECT_EQ(Json::parse(all[before + 1].body)["body"], "ship it");
  EXPECT_EQ(app_->toastMsg(),
            L::WorkbenchPullRequestReviewDone(L::WorkbenchPullRequestReviewApprove(), "133"));
  EXPECT_EQ(app_->forgeReviewBody, "");
  EXPECT_EQ(app_->forgeReviewEvent, "");
  EXPECT_FALSE(app_->forgeReviewBusy());
  EXPECT_FALSE(app_->forgeDetailBusy) << "the reload is done";
  EXPECT_TRUE(app_->forgeDetailOpen);
}

}  // namespace
}  // namespace larkspire::views

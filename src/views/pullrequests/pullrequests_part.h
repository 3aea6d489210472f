#pragma once

// The pull requests of the shown repository's forge: the list with its CI
// checks (30 at a time, "Load more" up to the forge service's cap), the
// dialog that opens a pull request from the current branch, and the access
// tokens and provider choices per forge host of the Git settings page.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "model/forge.h"
#include "model/remote.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kPullRequestsDialog{"PullRequests"};
inline constexpr DialogID kCreatePullRequestDialog{"CreatePullRequest"};
inline constexpr DialogID kPullRequestDetailDialog{"PullRequestDetail"};

// The display name of a provider word; empty for one we do not know.
std::string forgeProviderName(std::string_view provider);
// The one-line summary of a pull request's checks, by its state.
std::string checksSummary(std::string_view state, int64_t passed, int64_t total);
std::string checksSummary(const model::PullRequest& pr);
// The state badge's text; empty for a state without a badge.
std::string pullRequestStateLabel(std::string_view state);
// The colour of a checks summary and of one check run's result.
enum class ForgeTone { Muted, Danger, Success, Warning };
ForgeTone checksStateTone(std::string_view state);
ForgeTone checkRunTone(const model::PullRequestCheck& run);
// The header line of a listing: provider · owner/repository, without a
// dangling separator.
std::string forgeHeaderText(const model::ForgePullRequests& info);
// The value shown in a host's provider select.
std::string forgeProviderLabel(std::string_view override, std::string_view detected);
// The remotes part of the key of a host listing.
std::string forgeRemotesSig(const std::vector<model::Remote>& remotes);
// The provider select's texts and their provider words, in order.
const std::vector<std::string>& forgeProviderWords();
std::vector<std::string> forgeProviderOptions();

// What the error box of a forge read offers for an error code: the Git
// settings (token problems), nothing (no remote or provider to fix here) or
// another try.
enum class ForgeErrFix { GitSettings, None, Retry };
ForgeErrFix forgeErrFix(std::string_view code);

// ---- the detail dialog ------------------------------------------------------

// The most characters (code points) of a review text, trimmed.
inline constexpr size_t kReviewTextLimit = 8000;
// The label of a merge method; empty for one we do not know.
std::string mergeMethodLabel(std::string_view method);
// Whether a review action may be sent with this text: at most the limit of
// characters once trimmed, and not blank for a comment or a request for
// changes.
bool reviewBodyValid(std::string_view event, std::string_view body);
// The toast of a merge that went through.
std::string mergeDoneText(const model::MergePullRequestRequest& req,
                          const model::PullRequestMergeResult& result);
// The trimmed review text's length in characters, and whether it is blank;
// measured again only when the text changed.
struct ReviewTextMeasure {
  std::string text;
  size_t chars = 0;
  bool blank = true;
  bool measured = false;
  void update(const std::string& body);
};
// A note with its colour.
struct ForgeNote {
  std::string text;
  ForgeTone tone = ForgeTone::Muted;
};

// What a read of the detail dialog brought back: the pull request, then its
// commits, checks and comments, each kept with its own error.
struct pullDetailLoaded {
  model::PullRequestDetail detail;
  std::vector<model::PullRequestCommit> commits;
  model::PullRequestChecks checks;
  std::vector<model::PullRequestComment> comments;
  base::Err commitsErr, checksErr, commentsErr;
};

// One host row of the forge tokens section.
struct forgeHostRow {
  std::string Host;
  model::ForgeProvider Detected;
  model::ForgeProvider Provider;
  model::ForgeProvider Override;
  bool Configured = false;
  // The row's password field; only ever handed to the credential store.
  std::string Token;
};

struct PullRequestsState {
  // the list
  bool forgeOpen = false;
  bool forgeBusy = false;
  bool forgeMoreBusy = false;
  std::string forgeLoadErr;
  std::string forgeErrCode;
  model::ForgePullRequests forgeInfo;
  int forgeSelected = 0;
  model::PullRequestChecks forgeChecks;
  int64_t forgeChecksFor = 0;
  bool forgeChecksBusy = false;
  // Page 1 (a start stops the next page's load, whose result means nothing
  // then), the next page and the highlighted row's checks.
  Load<model::ForgePullRequests> forgeListLoad;
  Load<model::ForgePullRequests> forgeMoreLoad;
  Load<model::PullRequestChecks> forgeChecksLoad;

  // the detail dialog: its pull request, as listed until the read lands
  bool forgeDetailOpen = false;
  model::PullRequestDetail forgeDetail;
  int64_t forgeDetailFor = 0;
  std::vector<model::PullRequestCommit> forgeCommits;
  std::vector<model::PullRequestComment> forgeComments;
  model::PullRequestChecks forgeDetailChecks;
  bool forgeDetailBusy = false;
  std::string forgeDetailErr;
  std::string forgeDetailErrCode;
  std::string forgeDetailWarn;
  // Opening another pull request or closing the dialog drops a read on its way.
  Load<pullDetailLoaded> forgeDetailLoad;
  std::string forgeMergeMethod;
  bool forgeMergeDelete = false;
  std::string forgeMergeErr;
  std::string forgeReviewBody;
  // The event of the review sent ("comment", "approve" or "request_changes");
  // emptied once it went through.
  std::string forgeReviewEvent;
  std::string forgeReviewErr;
  // The merge and review runs. Opening another pull request outdates them:
  // no longer busy, but what they did is still reported.
  Load<model::PullRequestMergeResult> forgeMerge;
  Load<model::PullRequestReviewResult> forgeReview;
  // The trimmed review text measured once per change of the text.
  mutable ReviewTextMeasure forgeReviewMeasure;

  // the create dialog
  bool forgeCreateOpen = false;
  bool forgeCreateBusy = false;
  std::string forgeCreateSource;
  std::string forgeCreateTarget;
  std::string forgeCreateErr;
  std::string forgeCreateTitle;
  std::string forgeCreateBody;
  bool forgeCreateDraft = false;

  // the forge tokens section
  std::vector<forgeHostRow> forgeHosts;
  std::string forgeHostSig;
  bool forgeHostBusy = false;
  bool forgeTokenBusy = false;
};

struct PullRequestsPart : PullRequestsState, SessionLink {
  bool forgeMergeBusy() const { return forgeMerge.running(); }
  bool forgeReviewBusy() const { return forgeReview.running(); }

  // ---- the list -------------------------------------------------------------
  void openPullRequests();
  void closePullRequests();
  void reloadPullRequests();
  void loadMorePullRequests();
  void loadForgeChecks(int64_t number);
  // The error box's button: its label (empty for none) and what it does.
  std::string forgeErrAction() const;
  std::function<void()> forgeErrActionFunc();
  // The row's "Checks": highlights it and loads its checks.
  void showPullRequestChecks(int index);
  // Opens a pull request's or a check run's page in the browser.
  void openForgeURL(const std::string& url);

  // ---- the detail dialog ---------------------------------------------------
  // Opens the dialog on a pull request, seeded from its list row, or only
  // reloads it when it already shows that number.
  void openPullRequestDetail(int64_t number);
  // Closes it and forgets what it loaded.
  void closePullRequestDetail();
  // Reads the pull request, then its commits, checks and comments.
  void loadPullRequestDetail();
  // Keeps the chosen merge method among those the pull request offers.
  void syncMergeMethod();
  bool canMergePullRequest() const;
  void requestMergePullRequest();
  void submitMergePullRequest();
  bool reviewEventSupported(std::string_view event) const;
  bool canSubmitReview(std::string_view event) const;
  void requestPullRequestReview(const std::string& event);
  // Sends the review with the typed body as event, once confirmed.
  void submitPullRequestReview(const std::string& event);
  // The note above the merge controls; empty text for none.
  ForgeNote mergeStateNote() const;
  // What stands in the review section when it offers no actions.
  std::string reviewUnavailableNote() const;
  // The error pane's button: its label (empty for none) and what it does.
  std::string forgeDetailErrAction() const;
  std::function<void()> forgeDetailErrActionFunc();
  // The list's row of that number, if it is listed.
  const model::PullRequest* forgeListItem(int64_t number) const;
  // The review hint row: its text, whether it is an error, and the counter.
  std::string reviewHint(bool* tooLong) const;
  std::string reviewCounter() const;

  // ---- creating -------------------------------------------------------------
  std::string forgeBranch() const;
  bool canCreatePullRequest() const;
  void openCreatePullRequest();
  void closeCreatePullRequest();
  void loadForgeDefaultTitle();
  void requestCreatePullRequest();
  void submitCreatePullRequest();

  // ---- the forge tokens section -------------------------------------------
  void ensureForgeHosts();
  void setForgeProvider(int index, const std::string& provider);
  void saveForgeToken(int index);
  void deleteForgeToken(int index);
  // The typed tokens leave the part with the settings window.
  void dropForgeTokens();
};

// Registers the list's command and the create confirmation.
void registerPullRequests(PullRequestsPart& part);

}  // namespace larkspire::views

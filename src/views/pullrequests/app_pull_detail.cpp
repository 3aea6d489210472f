// The detail dialog of one pull request: its reads (the pull request, then
// its commits, checks and comments), the merge and the review. Each change
// to the forge passes its guard and a confirmation and is sent once; a
// result is applied only while its repository is still shown, and a read's
// only while the dialog still shows what it asked for.

#include <algorithm>
#include <memory>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/pullrequests/confirms.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Merge and review results ask this first, because the user may have switched repositories while
// the request ran.
bool detailRepoShown(const SessionPart& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID;
}

// Counts characters as code points, not bytes: "né" is 3 bytes long but counts as 2. The loop
// moves on by each decoded size, so it relies on that size being at least 1.
size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t pos = 0; pos < s.size(); ++n) pos += base::DecodeRune(s, pos).size;
  return n;
}

// Other events, such as an approval, may be sent without text.
bool needsText(std::string_view event) {
  return event == model::pull_request_review_event::Comment ||
         event == model::pull_request_review_event::RequestChanges;
}

bool bodyValid(std::string_view event, size_t chars, bool blank) {
  // The limit holds for each event, and a text of exactly kReviewTextLimit code points still
  // passes.
  if (chars > kReviewTextLimit) return false;
  return !(blank && needsText(event));
}

}  // namespace

// ---- texts
// --------------------------------------------------------------------

std::string mergeMethodLabel(std::string_view method) {
  if (method == model::pull_request_merge_method::Merge) {
    return L::WorkbenchPullRequestMergeMethodMerge();
  }
  if (method == model::pull_request_merge_method::Squash) {
    return L::WorkbenchPullRequestMergeMethodSquash();
  }
  if (method == model::pull_request_merge_method::Rebase) {
    return L::WorkbenchPullRequestMergeMethodRebase();
  }
  // An unknown method has no label, and canMergePullRequest takes the empty text as a reason to
  // refuse it.
  return {};
}

// Measures the text afresh instead of through ReviewTextMeasure; submitPullRequestReview uses it
// as the last check before sending. The text is trimmed first, so a body of line breaks alone
// counts as blank.
bool reviewBodyValid(std::string_view event, std::string_view body) {
  const std::string_view text = base::TrimSpace(body);
  return bodyValid(event, codePoints(text), text.empty());
}

std::string mergeDoneText(const model::MergePullRequestRequest& req,
                          const model::PullRequestMergeResult& result) {
  std::string text = L::WorkbenchPullRequestMergeDone(std::to_string(req.Number));
  std::string more;
  // The order matters: a failed deletion is told first, then a finished one. If the result reports
  // neither but deletion was asked for, the text says only that it was requested.
  if (result.BranchDeleteFailed) {
    more = L::WorkbenchPullRequestMergeBranchDeleteFailed();
  } else if (result.BranchDeleted) {
    more = L::WorkbenchPullRequestMergeBranchDeleted();
  } else if (req.DeleteSourceBranch) {
    more = L::WorkbenchPullRequestMergeBranchDeleteRequested();
  }
  if (!more.empty()) text += " " + more;
  return text;
}

void ReviewTextMeasure::update(const std::string& body) {
  // The measured flag is needed for the first call: text starts out empty, so an empty body would
  // otherwise look already measured and blank would never be worked out.
  if (measured && body == text) return;
  text = body;
  measured = true;
  const std::string_view trimmed = base::TrimSpace(text);
  chars = codePoints(trimmed);
  blank = trimmed.empty();
}

// ---- opening and loading
// ----------------------------------------------------------

const model::PullRequest* PullRequestsPart::forgeListItem(int64_t number) const {
  // The pointer returned leads into forgeInfo.Items and holds only until that list changes, so
  // callers should copy what they need at once.
  for (const model::PullRequest& pr : forgeInfo.Items) {
    if (pr.Number == number) return &pr;
  }
  return nullptr;
}

// Opening the pull request that is already shown only reads it again and keeps the review text and
// the merge choices. Another number, or a closed dialog, starts from a clean state.
void PullRequestsPart::openPullRequestDetail(int64_t number) {
  SessionPart& s = session();
  if (!s.services().Forge || number <= 0 || !s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening) {
    return;
  }
  if (!forgeDetailOpen || forgeDetailFor != number) {
    forgeDetailLoad.cancel();
    forgeDetail = {};
    forgeDetail.Number = number;
    // The list row fills the heading until the read ends. A pull request that is not in the loaded
    // list shows only its number until then.
    if (const model::PullRequest* row = forgeListItem(number)) {
      forgeDetail.Title = row->Title;
      forgeDetail.State = row->State;
      forgeDetail.Draft = row->Draft;
      forgeDetail.Source = row->Source;
      forgeDetail.Target = row->Target;
      forgeDetail.URL = row->URL;
    }
    forgeDetailOpen = true;
    forgeDetailFor = number;
    forgeCommits.clear();
    forgeComments.clear();
    forgeDetailChecks = {};
    forgeDetailErr.clear();
    forgeDetailErrCode.clear();
    forgeDetailWarn.clear();
    // Must be false before loadPullRequestDetail below, which returns at once while busy. A read
    // whose answer was dropped leaves the flag set.
    forgeDetailBusy = false;
    // Only a starting choice; syncMergeMethod replaces it if the forge does not offer it.
    forgeMergeMethod = model::pull_request_merge_method::Merge;
    forgeMergeDelete = false;
    forgeMerge.outdate();
    forgeMergeErr.clear();
    forgeReviewBody.clear();
    forgeReviewEvent.clear();
    forgeReview.outdate();
    forgeReviewErr.clear();
  }
  loadPullRequestDetail();
  s.refresh();
}

// Also throws away the unsent review text. forgeDetailFor keeps its number, so forgeDetailOpen is
// what tells whether the dialog is open.
void PullRequestsPart::closePullRequestDetail() {
  SessionPart& s = session();
  forgeDetailOpen = false;
  forgeDetail = {};
  forgeCommits.clear();
  forgeComments.clear();
  forgeDetailChecks = {};
  forgeDetailErr.clear();
  forgeDetailErrCode.clear();
  forgeDetailWarn.clear();
  forgeMergeErr.clear();
  forgeReviewBody.clear();
  forgeReviewEvent.clear();
  forgeReview.outdate();
  forgeReviewErr.clear();
  forgeDetailBusy = false;
  forgeDetailLoad.cancel();
  s.refresh();
}

// Serves the opening, the error pane's refresh and the reload after a review. One read runs at a
// time, and what was loaded before stays in place until the new answer arrives.
void PullRequestsPart::loadPullRequestDetail() {
  SessionPart& s = session();
  if (!s.services().Forge || forgeDetailBusy || forgeDetailFor <= 0 || !s.gitRepo ||
      s.gitRepo->Root.empty() || s.gitOpening) {
    return;
  }
  // The task and its callback work on copies, since the shown repository and number can change
  // meanwhile.
  const std::string repoID = s.gitRepo->ID;
  const int64_t number = forgeDetailFor;
  forgeDetailBusy = true;
  forgeDetailErr.clear();
  forgeDetailErrCode.clear();
  forgeDetailWarn.clear();
  auto forge = s.services().Forge;
  // Dropped (another repository shown, the dialog closed or moved on), the
  // read changes nothing: opening or closing the dialog ended its busy state.
  forgeDetailLoad.start(
      s, "forge.pull_request", TaskKind::Normal, repoID,
      [forge, repoID, number](const base::Context& ctx) -> base::Result<pullDetailLoaded> {
        auto detail = forge->PullRequestDetail(ctx, repoID, number);
        // Without the pull request itself there is nothing to show, so this error fails the whole
        // read. The three reads that follow keep their errors beside the data, and the dialog
        // still opens with the rest.
        if (!detail) return std::unexpected(detail.error());
        pullDetailLoaded out;
        out.detail = std::move(*detail);
        if (auto got = forge->PullRequestCommits(ctx, repoID, number)) {
          out.commits = std::move(*got);
        } else {
          out.commitsErr = got.error();
        }
        if (auto got = forge->PullRequestChecks(ctx, repoID, number)) {
          out.checks = std::move(*got);
        } else {
          out.checksErr = got.error();
        }
        if (auto got = forge->PullRequestComments(ctx, repoID, number)) {
          out.comments = std::move(*got);
        } else {
          out.commentsErr = got.error();
        }
        return out;
      },
      [this, number](base::Result<pullDetailLoaded> got) {
        SessionPart& s = session();
        // The window's dialog table closes it without closePullRequestDetail.
        if (!forgeDetailOpen || forgeDetailFor != number) return;
        forgeDetailBusy = false;
        if (!got) {
          // On a failure the earlier detail, commits, checks and comments are left as they were;
          // only the error fields change.
          forgeDetailErr = errorText(got.error());
          forgeDetailErrCode = apperr::CodeOf(got.error());
        } else {
          forgeDetail = std::move(got->detail);
          // A part that could not be read arrives empty and replaces the earlier one, with the
          // warning below to explain it.
          forgeCommits = std::move(got->commits);
          forgeDetailChecks = std::move(got->checks);
          forgeComments = std::move(got->comments);
          // Only the first error is shown, in this order: if checks and comments both fail, the
          // warning gives the one from the checks.
          for (const base::Err* e : {&got->commitsErr, &got->checksErr, &got->commentsErr}) {
            if (*e) {
              forgeDetailWarn = L::WorkbenchPullRequestDetailUnavailable(errorText(*e));
              break;
            }
          }
          // Has to follow the assignment of forgeDetail, whose MergeMethods it reads.
          syncMergeMethod();
        }
        s.refresh();
      });
}

// Keeps the user's choice while the forge still offers it and otherwise takes the first one
// offered: "merge" against squash and rebase becomes squash. With no methods the choice is empty,
// which both the guard and the submit refuse.
void PullRequestsPart::syncMergeMethod() {
  const std::vector<std::string>& offered = forgeDetail.MergeMethods;
  if (offered.empty()) {
    forgeMergeMethod.clear();
  } else if (std::find(offered.begin(), offered.end(), forgeMergeMethod) == offered.end()) {
    forgeMergeMethod = offered.front();
  }
}

// ---- merging
// ------------------------------------------------------------------------

bool PullRequestsPart::canMergePullRequest() const {
  const SessionPart& s = session();
  const model::PullRequestDetail& d = forgeDetail;
  if (!s.services().Forge || !forgeDetailOpen) return false;
  // A merge, a review and a read shut each other out, so a merge is not offered on details that
  // are just being replaced.
  if (forgeMergeBusy() || forgeReviewBusy() || forgeDetailBusy) return false;
  if (d.Number <= 0 || d.MergeMethods.empty()) return false;
  // The forge may offer a method that has no label here; such a method can't be confirmed in words
  // and is refused.
  if (mergeMethodLabel(forgeMergeMethod).empty()) return false;
  // Only these three states stop a merge. "unknown" passes, so in that case the forge's own answer
  // decides.
  return d.MergeState != "merged" && d.MergeState != "blocked" && d.MergeState != "conflict";
}

void PullRequestsPart::requestMergePullRequest() {
  SessionPart& s = session();
  if (!canMergePullRequest()) return;
  forgeMergeErr.clear();
  // The confirmation carries no values. submitMergePullRequest takes the number, the method and
  // the delete choice from the fields when it runs.
  s.requestConfirm(pullrequests::ConfirmMergePullRequest{});
  s.refresh();
}

void PullRequestsPart::submitMergePullRequest() {
  SessionPart& s = session();
  // Checked again, because the state may have changed while the confirmation was open.
  if (!s.services().Forge || forgeMergeBusy() || forgeDetailFor <= 0 || forgeMergeMethod.empty() ||
      !s.gitRepo) {
    return;
  }
  const std::string repoID = s.gitRepo->ID;
  model::MergePullRequestRequest req;
  req.Number = forgeDetailFor;
  req.Method = forgeMergeMethod;
  req.DeleteSourceBranch = forgeMergeDelete;
  auto forge = s.services().Forge;
  // The request is captured by value, so the toast names what was sent even if the dialog's
  // choices have changed since.
  auto finish = [this, repoID, req](base::Result<model::PullRequestMergeResult> got) {
    SessionPart& s = session();
    // With another repository shown, neither an error nor a toast appears and no list is reloaded.
    if (!detailRepoShown(s, repoID)) return;
    if (!got) {
      // The dialog stays open on a failure and keeps the text of the error, so the user can try
      // again from there.
      forgeMergeErr = errorText(got.error());
      s.reportError(got.error());
      s.refresh();
      return;
    }
    s.clearError();
    s.ShowToast(mergeDoneText(req, *got));
    closePullRequestDetail();
    // The list was read before the merge and is asked for again to show the new state.
    reloadPullRequests();
    s.refresh();
  };
  // The same handler is given for both callbacks, so a merge that was sent is reported in the same
  // way whichever of them runs.
  forgeMerge.start(
      s, "forge.merge", TaskKind::Normal, repoID,
      [forge, repoID, req](const base::Context& ctx) {
        return forge->MergePullRequest(ctx, repoID, req);
      },
      finish, finish);
}

// ---- reviewing
// ----------------------------------------------------------------------

bool PullRequestsPart::reviewEventSupported(std::string_view event) const {
  // The offered events come with the detail read. Until it ends forgeDetail has none, so no event
  // is supported.
  const std::vector<std::string>& offered = forgeDetail.ReviewEvents;
  return std::find(offered.begin(), offered.end(), event) != offered.end();
}

bool PullRequestsPart::canSubmitReview(std::string_view event) const {
  const SessionPart& s = session();
  if (!s.services().Forge || !forgeDetailOpen) return false;
  if (forgeDetailBusy || forgeMergeBusy() || forgeReviewBusy() || forgeDetailFor <= 0) return false;
  if (forgeDetail.State != "open" || !reviewEventSupported(event)) return false;
  // The text is measured after the cheaper checks, and again only if it has changed since the last
  // call.
  forgeReviewMeasure.update(forgeReviewBody);
  return bodyValid(event, forgeReviewMeasure.chars, forgeReviewMeasure.blank);
}

void PullRequestsPart::requestPullRequestReview(const std::string& event) {
  SessionPart& s = session();
  if (!canSubmitReview(event)) return;
  forgeReviewErr.clear();
  // The event travels with the confirmation, while the text is taken from forgeReviewBody at the
  // time of sending.
  s.requestConfirm(pullrequests::ConfirmReviewPullRequest{event});
  s.refresh();
}

void PullRequestsPart::submitPullRequestReview(const std::string& event) {
  SessionPart& s = session();
  // The body may have been edited while the confirmation was open, so its length and blankness are
  // checked once more.
  if (!s.services().Forge || forgeReviewBusy() || forgeDetailFor <= 0 || event.empty() ||
      !reviewBodyValid(event, forgeReviewBody) || !s.gitRepo) {
    return;
  }
  // Remembers the event being sent. A success clears it, and a failure leaves it in place together
  // with the text.
  forgeReviewEvent = event;
  const std::string repoID = s.gitRepo->ID;
  model::PullRequestReviewRequest req;
  req.Number = forgeDetailFor;
  req.Event = forgeReviewEvent;
  req.Body = forgeReviewBody;  // the service trims it
  forgeReviewErr.clear();
  auto forge = s.services().Forge;
  auto finish = [this, repoID, req](base::Result<model::PullRequestReviewResult> got) {
    SessionPart& s = session();
    if (!detailRepoShown(s, repoID)) return;
    if (!got) {
      forgeReviewErr = errorText(got.error());
      s.reportError(got.error());
    } else {
      s.clearError();
      // Cleared only after a success, so a failed review can be sent again without typing it anew.
      forgeReviewBody.clear();
      forgeReviewEvent.clear();
      // The forge's answer may name the event it recorded; if it names none, the one that was sent
      // is used.
      const std::string action = reviewEventLabel(got->Event.empty() ? req.Event : got->Event);
      s.ShowToast(L::WorkbenchPullRequestReviewDone(action, std::to_string(req.Number)));
      // Reads the pull request again, as the review may have changed its comments and merge state.
      loadPullRequestDetail();
    }
    s.refresh();
  };
  forgeReview.start(
      s, "forge.review", TaskKind::Normal, repoID,
      [forge, repoID, req](const base::Context& ctx) {
        return forge->SubmitPullRequestReview(ctx, repoID, req);
      },
      finish, finish);
}

// ---- notes and the error pane
// -------------------------------------------------------

ForgeNote PullRequestsPart::mergeStateNote() const {
  // The state is looked at before the methods, so a blocked pull request without methods is called
  // blocked rather than unsupported. An empty note means there is nothing to say against merging.
  const model::PullRequestDetail& d = forgeDetail;
  if (d.MergeState == "blocked") return {L::WorkbenchPullRequestMergeBlocked(), ForgeTone::Warning};
  if (d.MergeState == "unknown") return {L::WorkbenchPullRequestMergeUnknown(), ForgeTone::Muted};
  if (d.MergeState == "conflict") {
    return {L::WorkbenchPullRequestMergeConflict(), ForgeTone::Danger};
  }
  if (d.MergeState == "merged") {
    return {L::WorkbenchPullRequestMergeAlreadyMerged(), ForgeTone::Muted};
  }
  if (d.MergeMethods.empty()) {
    return {L::WorkbenchPullRequestMergeUnsupported(), ForgeTone::Muted};
  }
  return {};
}

std::string PullRequestsPart::reviewUnavailableNote() const {
  // Looks only at the state, not at the offered events, so it fits only where no review can be
  // sent: an open pull request gets the unsupported text in any case.
  if (forgeDetail.State == "open") return L::WorkbenchPullRequestReviewUnsupported();
  return L::WorkbenchPullRequestReviewClosed();
}

// The label for the button that forgeDetailErrActionFunc acts on. Both switch on the same fix and
// must stay in step; an empty label goes with an empty function.
std::string PullRequestsPart::forgeDetailErrAction() const {
  switch (forgeErrFix(forgeDetailErrCode)) {
    case ForgeErrFix::GitSettings:
      return L::SettingsGit();
    case ForgeErrFix::None:
      return {};
    case ForgeErrFix::Retry:
      break;
  }
  return L::WorkbenchRefresh();
}

std::function<void()> PullRequestsPart::forgeDetailErrActionFunc() {
  switch (forgeErrFix(forgeDetailErrCode)) {
    case ForgeErrFix::GitSettings:
      return [this] { session().openGitSettings(); };
    case ForgeErrFix::None:
      return {};
    case ForgeErrFix::Retry:
      break;
  }
  // The number is read from forgeDetailFor when the action runs, not when the function is made.
  return [this] { loadPullRequestDetail(); };
}

std::string PullRequestsPart::reviewHint(bool* tooLong) const {
  forgeReviewMeasure.update(forgeReviewBody);
  *tooLong = forgeReviewMeasure.chars > kReviewTextLimit;
  // The length comes first, since a text over the limit is never blank. The event is not known
  // here, so the blank case states the rule for comments and change requests. tooLong is written
  // on every call and must not be null.
  if (*tooLong) return L::WorkbenchPullRequestReviewBodyTooLong(std::to_string(kReviewTextLimit));
  if (!forgeReviewMeasure.blank) return L::WorkbenchPullRequestReviewBodyOptional();
  return L::WorkbenchPullRequestReviewBodyRequired();
}

std::string PullRequestsPart::reviewCounter() const {
  forgeReviewMeasure.update(forgeReviewBody);
  // Counts the trimmed text, the same figure that the limit check uses: "  ok " shows as 2.
  return std::to_string(forgeReviewMeasure.chars) + " / " + std::to_string(kReviewTextLimit);
}

}  // namespace larkspire::views

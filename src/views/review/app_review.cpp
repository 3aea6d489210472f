// The change review's operations: opening and the change map, the
// selection, the streamed review and its completion, cancelling, the
// freshness check and the evidence links.

#include <algorithm>
#include <memory>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/review/confirms.h"
#include "views/review/review_part.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A repository without a root counts as none.
bool repoShown(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

// Tells whether an answer asked for under repoID still belongs to the repository on screen.
bool shows(const SessionPart& s, const std::string& repoID) {
  return repoShown(s) && s.gitRepo->ID == repoID;
}

// Null when there is no AI service or when it does not offer reviews, so callers check it. The
// tasks capture the shared pointer, which keeps the service alive while they run.
std::shared_ptr<service::AIReviewAPI> reviewAPI(const SessionPart& s) {
  return std::dynamic_pointer_cast<service::AIReviewAPI>(s.services().AI);
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

// Starts from an empty dialog, then loads the change map. The revision counters go up wherever
// their content is replaced, so that a view can tell without comparing. A review still running is
// not stopped: reviewBusy stays set and startReview() refuses until it ends.
void ReviewPart::openReview() {
  SessionPart& s = session();
  if (!repoShown(s) || !s.services().AI) return;
  reviewOpen = true;
  reviewLoading = true;
  reviewMap = {};
  reviewChecked.clear();
  reviewRows.clear();
  ++reviewRowsRevision;
  ++reviewCheckedRevision;
  reviewOutput.clear();
  reviewStream.clear();
  ++reviewStreamRevision;
  reviewStatus.clear();
  reviewLoadErr.clear();
  reviewScope = {};
  reviewReceipt = {};
  reviewStale = false;
  reviewCheck.cancel();  // a check still running answers for the old receipt
  reloadReviewMap();
  s.refresh();
}

// Loads the map for the repository shown now; the result is tied to its ID. Without a review
// service the reason goes to reviewLoadErr, and without a repository nothing is started.
void ReviewPart::reloadReviewMap() {
  SessionPart& s = session();
  auto api = reviewAPI(s);
  if (!api) {
    reviewLoading = false;
    reviewLoadErr = L::WorkbenchReviewUnavailable();
    s.refresh();
    return;
  }
  reviewLoading = repoShown(s);
  if (!reviewLoading) return;
  const std::string id = s.gitRepo->ID;
  reviewMapLoad.start(
      s, "ai.review.map", TaskKind::Normal, id,
      [api, id](const base::Context& ctx) { return api->ReviewMap(ctx, id); },
      [this](base::Result<model::ChangeMap> got) {
        SessionPart& s = session();
        reviewLoading = false;
        // Closed while loading: the loading flag is cleared, but the map is not taken over.
        if (!reviewOpen) return;
        if (!got) {
          reviewLoadErr = errorText(got.error());
          s.reportError(got.error());
          s.refresh();
          return;
        }
        reviewMap = std::move(*got);
        // Every file starts selected except those that look like secrets.
        reviewChecked.assign(reviewMap.Changes.size(), true);
        // With three changes of which the second carries the "secret" risk, the selection becomes
        // true, false, true. The indexes match those of reviewMap.Changes.
        for (size_t i = 0; i < reviewMap.Changes.size(); ++i) {
          const auto& risks = reviewMap.Changes[i].Risks;
          if (std::ranges::find(risks, "secret") != risks.end()) reviewChecked[i] = false;
        }
        reviewRows = reviewListRows(reviewMap.Changes);
        ++reviewRowsRevision;
        ++reviewCheckedRevision;
        s.refresh();
      },
      // Dropped for another repository: the load is over unless a newer one
      // runs.
      [this](base::Result<model::ChangeMap>) {
        // A running load here is a newer one, and the flag now belongs to it.
        if (!reviewMapLoad.running()) reviewLoading = false;
      });
}

// Takes the paths in the order of the change map. The shorter of the two lengths is the limit, so
// a selection and a map that do not match in size cannot be read past their ends.
std::vector<std::string> ReviewPart::reviewSelectedPaths() const {
  std::vector<std::string> paths;
  const size_t n = std::min(reviewChecked.size(), reviewMap.Changes.size());
  for (size_t i = 0; i < n; ++i) {
    if (reviewChecked[i]) paths.push_back(reviewMap.Changes[i].Path);
  }
  return paths;
}

// Counts by the same rule as reviewSelectedPaths() without building the list; the two must stay in
// step.
size_t ReviewPart::reviewSelectedCount() const {
  const size_t n = std::min(reviewChecked.size(), reviewMap.Changes.size());
  return static_cast<size_t>(
      std::count(reviewChecked.begin(), reviewChecked.begin() + static_cast<ptrdiff_t>(n), true));
}

// An index past the end or a value already set changes nothing, so no view is redrawn for it.
void ReviewPart::setReviewChecked(size_t i, bool on) {
  if (i >= reviewChecked.size() || reviewChecked[i] == on) return;
  reviewChecked[i] = on;
  ++reviewCheckedRevision;
  session().refresh();
}

// Sets every file, including those left out at first for looking like secrets.
void ReviewPart::setAllReviewChecked(bool on) {
  reviewChecked.assign(reviewChecked.size(), on);
  ++reviewCheckedRevision;
  session().refresh();
}

// May end in the question about secrets instead of a review.
void ReviewPart::reviewAsk() {
  startReview(true);
}

// Skips the look for secrets, so it belongs after the user has agreed to send the files.
void ReviewPart::reviewSend() {
  startReview(false);
}

// Runs one review at a time over the selected paths. The task body works on captured copies and
// leaves its results in run and secrets; the completion reads them and is what changes the part.
// An empty selection or a missing service ends it before reviewBusy is set.
void ReviewPart::startReview(bool checkSecrets) {
  SessionPart& s = session();
  if (reviewBusy) return;
  std::vector<std::string> paths = reviewSelectedPaths();
  if (paths.empty()) return;
  auto api = reviewAPI(s);
  if (!api) {
    reviewLoadErr = L::WorkbenchReviewUnavailable();
    s.refresh();
    return;
  }
  if (!repoShown(s)) return;
  const std::string id = s.gitRepo->ID;
  reviewBusy = true;
  reviewOutput.clear();
  reviewStream.clear();
  ++reviewStreamRevision;
  reviewStatus.clear();
  reviewScope = {};
  reviewReceipt = {};
  reviewStale = false;
  // Shared by the task body, which fills it, and the completion, which reads it: whichever lambda
  // goes last frees it.
  auto run = std::make_shared<service::ChangeReviewRun>();
  // Files whose text looks secret, when the check found any: nothing was
  // sent, and the user is asked.
  auto secrets = std::make_shared<std::vector<std::string>>();
  // A review goes on after a switch of repository: its events and outcome
  // are dropped there, and its end still ends the turn.
  reviewRun.start(
      s, "ai.review", TaskKind::Normal, {},
      [api, id, paths = std::move(paths), run, secrets, checkSecrets](
          const base::Context& ctx, const Stream<model::AIEvent>::Emit& emit) -> base::Err {
        if (checkSecrets) {
          // Looked through right before the review reads the same diffs.
          auto scope = api->ReviewScope(ctx, id, paths);
          if (!scope) return scope.error();
          if (!scope->Secrets.empty()) {
            *secrets = std::move(scope->Secrets);
            // No error, yet no review either: the completion tells this case from a finished
            // review by the list not being empty.
            return nullptr;
          }
        }
        *run =
            api->ReviewChangesStream(ctx, id, paths, [emit](const model::AIEvent& e) { emit(e); });
        // Only the error travels as the task's result; the outcome stays in run, so the text and
        // scope can be read even after a failure.
        return run->Err;
      },
      [this, id](model::AIEvent e) {
        if (!shows(session(), id)) return;
        applyReviewEvent(e);
        session().refresh();
      },
      [this, id, run, secrets](const base::Err& err) {
        // Comes before the check of the repository: otherwise a switch during the review would
        // leave reviewBusy set, and no further review could start.
        endReviewTurn();
        SessionPart& s = session();
        if (!shows(s, id)) return;
        if (!err && !secrets->empty()) {
          s.requestConfirm(review::ConfirmAIReviewSecret{*secrets});
          return;
        }
        const model::ReviewOutcome& out = run->Outcome;
        reviewScope = out.Scope;
        // Without a digest the receipt stays empty, as set at the start, and
        // reviewCheckFreshness() has nothing to compare.
        if (!out.Receipt.Digest.empty()) reviewReceipt = out.Receipt;
        if (err) {
          // What the agent said before it stopped stays readable.
          if (std::string text = trimmed(out.Text); !text.empty()) reviewOutput = std::move(text);
          s.reportError(err);
        } else {
          s.clearError();
          reviewOutput = trimmed(out.Text);
        }
        s.refresh();
      });
  // If the run did not start, no completion will come to clear the busy flag, so it is taken back
  // here.
  if (reviewRun.running()) {
    // The Cancel stops the agent; the review still reports.
    reviewCancel = [this] { reviewRun.interrupt(); };
  } else {
    reviewBusy = false;
  }
  s.refresh();
}

// The streamed text goes because the completion puts the final text in reviewOutput, or what was
// said before an error.
void ReviewPart::endReviewTurn() {
  reviewBusy = false;
  reviewCancel = nullptr;
  reviewStatus.clear();
  reviewStream.clear();
  ++reviewStreamRevision;
}

// Pieces of a message are added untrimmed, since the spaces at their edges part the words: "one"
// and " two" must give "one two". Tool titles and thoughts each replace the status line, and blank
// ones leave it as it was.
void ReviewPart::applyReviewEvent(const model::AIEvent& e) {
  if (e.Kind == model::ai_event_kind::Tool) {
    if (std::string title = trimmed(e.Title); !title.empty()) reviewStatus = std::move(title);
  } else if (e.Kind == model::ai_event_kind::Message) {
    reviewStream += e.Text;
  } else if (e.Kind == model::ai_event_kind::Thought) {
    if (std::string text = trimmed(e.Text); !text.empty()) reviewStatus = std::move(text);
  }
}

// Only asks the run to stop. The turn ends in its completion, so reviewBusy stays set and the
// cancelling text shows until then.
void ReviewPart::reviewCancelTurn() {
  if (!reviewCancel) return;
  reviewCancel();
  reviewStatus = L::WorkbenchAICancelling();
  session().refresh();
}

// Asks for a fingerprint of the files named in the receipt, not of the present selection: the
// digests can be compared only over the same paths. Does nothing while a check or a review runs or
// when there is no receipt.
void ReviewPart::reviewCheckFreshness() {
  SessionPart& s = session();
  if (reviewChecking() || reviewBusy || reviewReceipt.Digest.empty()) return;
  auto api = reviewAPI(s);
  if (!api || !repoShown(s)) return;
  std::vector<std::string> paths;
  paths.reserve(reviewReceipt.Files.size());
  for (const auto& f : reviewReceipt.Files) paths.push_back(f.Path);
  const std::string id = s.gitRepo->ID;
  // Reopening or another repository drops the answer: the receipt it was
  // asked for is gone.
  reviewCheck.start(
      s, "ai.review.fingerprint", TaskKind::Normal, id,
      [api, id, paths = std::move(paths)](const base::Context& ctx) {
        return api->ReviewFingerprint(ctx, id, paths);
      },
      [this](base::Result<std::string> digest) {
        SessionPart& s = session();
        if (!digest) {
          s.reportError(digest.error());
          s.refresh();
          return;
        }
        reviewStale = *digest != reviewReceipt.Digest;
        s.ShowToast(reviewStale ? L::WorkbenchReviewStaleToast() : L::WorkbenchReviewFreshToast());
        s.refresh();
      });
  s.refresh();
}

void ReviewPart::openReviewEvidence(const std::string& path, bool staged) {
  reviewOpen = false;
  session().events.publish(session::ChangeDiffWanted{path, staged});
  session().refresh();
}

void ReviewPart::copyReviewOutput() {
  if (reviewOutput.empty()) return;
  session().copyToClipboard(reviewOutput);
}

// Closes and also cancels a review under way; dismissReview() closes and lets it go on.
void ReviewPart::closeReview() {
  reviewCancelTurn();
  reviewOpen = false;
  session().refresh();
}

void ReviewPart::dismissReview() {
  reviewOpen = false;
  session().refresh();
}

// Empties the dialog. The map load and the freshness check are cancelled so that no late answer
// fills it again. It does not refresh the window itself, unlike closeReview() and dismissReview().
void ReviewPart::closeReviewOverlays() {
  reviewOpen = false;
  reviewMapLoad.cancel();
  reviewLoading = false;
  reviewMap = {};
  reviewChecked.clear();
  reviewRows.clear();
  ++reviewRowsRevision;
  ++reviewCheckedRevision;
  reviewOutput.clear();
  reviewReceipt = {};
  reviewStale = false;
  reviewCheck.cancel();
}

std::string ReviewPart::reviewScopeLine() const {
  return L::WorkbenchReviewScope(std::to_string(reviewScope.Files), formatBytes(reviewScope.Bytes));
}

std::string ReviewPart::reviewReceiptLine() const {
  const std::string& digest = reviewReceipt.Digest;
  // An unnamed agent reads "ACP"; a model follows after a middle dot.
  std::string agent = reviewReceipt.Agent.empty() ? "ACP" : reviewReceipt.Agent;
  if (!reviewReceipt.Model.empty()) agent += " · " + reviewReceipt.Model;
  // Shows the first 8 characters of the digest, or all of a shorter one: "0123456789ab" reads
  // "01234567".
  return L::WorkbenchReviewReceipt(digest.substr(0, std::min<size_t>(8, digest.size())), agent);
}

}  // namespace larkspire::views

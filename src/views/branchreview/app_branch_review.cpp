// The branch review modal's operations: opening and closing, the bases,
// stored receipt and scope reads, the review with its streamed events, the
// freshness check, and opening a finding or a commit.

#include <memory>
#include <optional>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branchreview/branchreview_part.h"
#include "views/branchreview/confirms.h"
#include "views/history/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace kind = model::branch_review_base_kind;

// Returns an owned copy, so callers may keep the result after the text behind the view is gone.
std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// Null when the window has no AI service or has one that does not implement the branch review, so
// every caller tests the result. The returned pointer shares ownership, and the tasks below
// capture it by value to keep the service alive while they run.
std::shared_ptr<service::AIBranchReviewAPI> branchReviewService(const SessionPart& s) {
  return std::dynamic_pointer_cast<service::AIBranchReviewAPI>(s.services().AI);
}

bool repoReadyForReview(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty() && !s.gitRepo->Bare;
}

// The bound repository is still the shown one.
bool stillShown(const BranchReviewPart& part, const std::string& repoID) {
  // The part's own binding is compared too: closeBranchReviewOverlays clears it, so a result asked
  // for before that is refused even if the same repository is shown again.
  const SessionPart& s = part.session();
  return s.gitRepo && s.gitRepo->ID == repoID && part.branchReviewRepoID == repoID;
}

// A shorter id is returned whole, since substr clamps the length.
std::string shortOID(std::string_view oid) {
  return trimmed(oid.substr(0, 7));
}

}  // namespace

// ---- helpers ----------------------------------------------------------------

std::string branchReviewFindingLocation(const model::BranchReviewFinding& f) {
  std::string out = f.Path + ":" + std::to_string(f.Line);
  if (f.Line < f.EndLine) out += "-" + std::to_string(f.EndLine);
  return out;
}

bool branchReviewFindingOpenable(const model::BranchReviewFinding& f) {
  // A leading "-" is refused as well, because command-line tools take such an argument for an
  // option.
  if (!f.Verified || f.Path.empty() || f.Path.front() == '/' || f.Path.front() == '-') {
    return false;
  }
  // Compares whole steps, not substrings: "src/../x" is refused at its second step, while
  // "src/..x" passes.
  std::string_view rest = f.Path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    if (step == "..") return false;
    // The last step has no slash after it. Without this break npos + 1 would wrap to 0, nothing
    // would be removed from rest, and the loop would never end.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// The two parts fall back separately: an empty Agent with Model "m" gives "ACP · m", and an empty
// Model adds no separator.
std::string branchReviewAgentText(const model::BranchReviewReceipt& r) {
  std::string out = trimmed(r.Agent);
  if (out.empty()) out = "ACP";
  if (std::string model = trimmed(r.Model); !model.empty()) out += " · " + model;
  return out;
}

std::string branchReviewReceiptText(const model::BranchReviewReceipt& r) {
  return L::WorkbenchBranchReviewReceipt(r.Base, r.Head, r.Digest.substr(0, 8),
                                         branchReviewAgentText(r));
}

bool branchReviewOffersSettings(std::string_view code) {
  return code == "ai_unconfigured" || code == "ai_auth";
}

// Either sign is enough: 3 files listed out of 5 counts as cut even when Truncated is false.
bool branchReviewScopeCut(const model::BranchReviewScope& s) {
  return s.Truncated || s.FilesListed < s.Files;
}

// ---- state ------------------------------------------------------------------

bool BranchReviewPart::branchReviewAvailable() const {
  return branchReviewService(session()) != nullptr;
}

// An empty receipt Digest is how the rest of the part recognises "no receipt": it lets
// loadBranchReviewReceipt read the stored one and makes checkBranchReviewFreshness return early.
// The chosen base, the scope and the stream are left alone.
void BranchReviewPart::clearBranchReviewResult() {
  branchReviewOutput.clear();
  branchReviewReceipt = {};
  branchReviewFindings.clear();
  branchReviewUnverified = 0;
  branchReviewStale = false;
}

// The revision goes up rather than back to 0, so a reader comparing revisions notices that the
// text was cleared.
void BranchReviewPart::resetBranchReviewStream() {
  branchReviewStream.clear();
  ++branchReviewStreamRevision;
}

// Leaves the review itself running; callers that want it gone cancel branchReviewRun separately.
void BranchReviewPart::cancelBranchReviewReads() {
  branchReviewBasesLoad.cancel();
  branchReviewReceiptLoad.cancel();
  branchReviewScopeLoad.cancel();
  branchReviewCheck.cancel();
}

void BranchReviewPart::openBranchReview() {
  SessionPart& s = session();
  if (!repoReadyForReview(s)) return;
  // A review still running (after the frame's own dismissal) ends first,
  // and its result is dropped: this opening starts afresh.
  branchReviewRun.cancel();
  cancelBranchReviewReads();
  branchReviewOpen = true;
  // Reopening on the same repository keeps the base, scope, receipt and findings.
  // closeBranchReviewOverlays empties the bound id, so the first opening after a switch takes this
  // branch and clears what it left behind.
  if (branchReviewRepoID != s.gitRepo->ID) {
    branchReviewRepoID = s.gitRepo->ID;
    branchReviewBase.clear();
    branchReviewBaseLabel.clear();
    branchReviewScope = {};
    resetBranchReviewStream();
    clearBranchReviewResult();
  }
  branchReviewLoading = true;
  branchReviewLoadErr.clear();
  branchReviewStatus.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  // Reset by hand, because the completion that normally clears these fields is dropped when the
  // run is cancelled above.
  branchReviewBusy = false;
  branchReviewCancel = nullptr;
  branchReviewRecheck = false;
  if (branchReviewAvailable()) {
    loadBranchReviewBases();
  } else {
    // No read starts on this path, so nothing else would end the loading state set above.
    branchReviewLoading = false;
    branchReviewLoadErr = L::WorkbenchReviewUnavailable();
  }
  s.refresh();
}

void BranchReviewPart::closeBranchReview() {
  // This interrupts the review rather than dropping it: its completion still runs and fills in the
  // result while the modal is hidden.
  if (branchReviewBusy) cancelBranchReview();
  branchReviewOpen = false;
  session().refresh();
}

void BranchReviewPart::dismissBranchReview() {
  branchReviewOpen = false;
  session().refresh();
}

void BranchReviewPart::closeBranchReviewOverlays() {
  branchReviewOpen = false;
  // The field is emptied before the function is called, so the same cancel cannot be called a
  // second time through it. The cancel of the run that follows drops the completion, which is why
  // the busy flag is cleared here.
  if (branchReviewCancel) std::exchange(branchReviewCancel, nullptr)();
  branchReviewRun.cancel();
  branchReviewBusy = false;
  cancelBranchReviewReads();
  branchReviewRecheck = false;
  branchReviewRepoID.clear();
  branchReviewReceipt = {};
}

// ---- reads ------------------------------------------------------------------

void BranchReviewPart::loadBranchReviewBases() {
  SessionPart& s = session();
  auto svc = branchReviewService(s);
  if (!svc) return;
  // Copied because the task and its completion run later, when the member may already name another
  // repository.
  const std::string id = branchReviewRepoID;
  branchReviewBasesLoad.start(
      s, "ai.branch-review.bases", TaskKind::Normal, id,
      [svc, id](const base::Context& ctx) { return svc->ReviewBranchBases(ctx, id); },
      [this, id](base::Result<model::BranchReviewBases> got) {
        SessionPart& s = session();
        if (!branchReviewOpen || !stillShown(*this, id)) return;
        branchReviewLoading = false;
        if (!got) {
          branchReviewLoadErr = errorText(got.error());
          branchReviewErrCode = apperr::CodeOf(got.error());
          s.reportError(got.error());
          s.refresh();
          return;
        }
        branchReviewBases = std::move(*got);
        // Must come before the base is selected. With a receipt still held it returns at once;
        // called after a selection that cleared that receipt, it would read the stored one back
        // in.
        loadBranchReviewReceipt();
        // An earlier pick wins over the service's choice as long as it is still offered. With
        // "dev" picked before and Choice "main", "dev" stays if it is among the options, otherwise
        // "main" is taken.
        std::string base = branchReviewBases.Choice;
        for (const model::BranchReviewBase& o : branchReviewBases.Options) {
          if (!branchReviewBase.empty() && o.Ref == branchReviewBase) {
            base = branchReviewBase;
            break;
          }
        }
        if (!base.empty()) {
          // Sets branchReviewLoading again for the scope read, so the loading state runs on from
          // one read to the next.
          selectBranchReviewBase(base);
        } else {
          branchReviewBase.clear();
          branchReviewBaseLabel.clear();
        }
        s.refresh();
      });
}

void BranchReviewPart::loadBranchReviewReceipt() {
  SessionPart& s = session();
  auto svc = branchReviewService(s);
  // A receipt already held is not replaced by the stored one.
  if (!svc || !branchReviewReceipt.Digest.empty()) return;
  const std::string id = branchReviewRepoID;
  branchReviewReceiptLoad.start(
      s, "ai.branch-review.receipt", TaskKind::Normal, id,
      [svc,
       id](const base::Context& ctx) -> base::Result<std::optional<model::BranchReviewReceipt>> {
        return svc->ReviewBranchReceipt(ctx, id);
      },
      [this, id](base::Result<std::optional<model::BranchReviewReceipt>> got) {
        // Unlike the bases and the scope, the receipt is accepted while the modal is hidden.
        if (!stillShown(*this, id)) return;
        // A failed read, no stored receipt and a receipt without a digest are treated alike:
        // nothing is shown and no error is reported.
        if (!got || !got->has_value() || (*got)->Digest.empty()) return;
        // Tested again on landing, since a receipt may have been set after this read began.
        if (!branchReviewReceipt.Digest.empty()) return;
        branchReviewReceipt = std::move(**got);
        session().refresh();
        checkBranchReviewFreshness(false);
      });
}

// A kind other than the three tested counts as a local branch. A ref that is not among the options
// is its own label, so the result is still usable before the bases have loaded.
std::string BranchReviewPart::branchReviewBaseLabelFor(std::string_view ref) const {
  for (const model::BranchReviewBase& o : branchReviewBases.Options) {
    if (o.Ref != ref) continue;
    if (o.Kind == kind::Default) return L::WorkbenchBranchReviewBaseDefault(o.Ref);
    if (o.Kind == kind::Upstream) return L::WorkbenchBranchReviewBaseUpstream(o.Ref);
    if (o.Kind == kind::Remote) return L::WorkbenchBranchReviewBaseRemote(o.Ref);
    return L::WorkbenchBranchReviewBaseLocal(o.Ref);
  }
  return std::string(ref);
}

// Rebuilds each option's label and compares, so it stays in step with branchReviewBaseLabelFor. If
// two options share a label the first one wins; an empty result means no option has it.
std::string BranchReviewPart::branchReviewRefForLabel(std::string_view label) const {
  for (const model::BranchReviewBase& o : branchReviewBases.Options) {
    if (branchReviewBaseLabelFor(o.Ref) == label) return o.Ref;
  }
  return {};
}

std::string BranchReviewPart::branchReviewShownLabel() const {
  // The stored label can outlive its option, for example when reloaded bases give the same ref
  // another kind. It is then rebuilt from the ref.
  if (!branchReviewBaseLabel.empty() && !branchReviewRefForLabel(branchReviewBaseLabel).empty()) {
    return branchReviewBaseLabel;
  }
  return branchReviewBaseLabelFor(branchReviewBase);
}

void BranchReviewPart::pickBranchReviewLabel(std::string_view label) {
  // An unknown label changes nothing, but the refresh below still runs.
  if (std::string ref = branchReviewRefForLabel(label); !ref.empty()) {
    selectBranchReviewBase(ref);
  }
  session().refresh();
}

void BranchReviewPart::selectBranchReviewBase(const std::string& ref) {
  branchReviewBase = ref;
  branchReviewBaseLabel = branchReviewBaseLabelFor(ref);
  // The last review belonged to another range.
  if (!branchReviewReceipt.Base.empty() && branchReviewReceipt.Base != ref) {
    clearBranchReviewResult();
  }
  // Runs even when ref is the base already chosen, so picking it again reads its scope afresh.
  loadBranchReviewScope();
}

void BranchReviewPart::loadBranchReviewScope() {
  SessionPart& s = session();
  auto svc = branchReviewService(s);
  if (!svc) return;
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  branchReviewLoading = true;
  branchReviewLoadErr.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  branchReviewScopeLoad.start(
      s, "ai.branch-review.scope", TaskKind::Normal, id,
      [svc, id, base](const base::Context& ctx) { return svc->ReviewBranchScope(ctx, id, base); },
      [this, id, base](base::Result<model::BranchReviewScope> got) {
        SessionPart& s = session();
        // A scope asked for "main" is dropped if the base has become "dev" by the time it lands.
        if (!branchReviewOpen || !stillShown(*this, id) || base != branchReviewBase) return;
        branchReviewLoading = false;
        if (!got) {
          // Keeps the previous base's scope from standing under the newly chosen one.
          branchReviewScope = {};
          branchReviewLoadErr = errorText(got.error());
          branchReviewErrCode = apperr::CodeOf(got.error());
          s.refresh();
          return;
        }
        branchReviewScope = std::move(*got);
        s.refresh();
        // The receipt may have landed before the scope or been kept from an earlier opening.
        // Without one this call does nothing.
        checkBranchReviewFreshness(false);
      });
}

// ---- the review -------------------------------------------------------------

void BranchReviewPart::sendBranchReview() {
  SessionPart& s = session();
  if (branchReviewBusy || branchReviewBase.empty()) return;
  auto svc = branchReviewService(s);
  if (!svc) {
    branchReviewLoadErr = L::WorkbenchReviewUnavailable();
    s.refresh();
    return;
  }
  // The scope shown for the base names the files whose diff looks secret:
  // they go only once the user said so.
  if (!branchReviewScope.Secrets.empty()) {
    // Only asks; the review does not start on this path, and startBranchReview is the step that
    // skips the question.
    s.requestConfirm(branchreview::ConfirmAIBranchReviewSecret{branchReviewScope.Secrets});
    return;
  }
  startBranchReview();
}

void BranchReviewPart::startBranchReview() {
  SessionPart& s = session();
  auto svc = branchReviewService(s);
  // The conditions are tested again because this can be called without sendBranchReview, and the
  // state may have changed since the user was asked.
  if (branchReviewBusy || branchReviewBase.empty() || !svc) return;
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  // The review brings a scope and a receipt of its own.
  cancelBranchReviewReads();
  branchReviewBusy = true;
  resetBranchReviewStream();
  branchReviewStatus.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  clearBranchReviewResult();
  // Carries the outcome from the task to the completion, which is itself handed only an error.
  // Both closures share it, so it lives until the later of them is gone.
  auto run = std::make_shared<service::BranchReviewRun>();
  // Only the newest review owns the busy state: an older one's completion
  // is dropped and cannot end a review started after it.
  branchReviewRun.start(
      s, "ai.branch-review", TaskKind::Normal, id,
      [svc, id, base, run](const base::Context& ctx,
                           const Stream<model::AIEvent>::Emit& emit) -> base::Err {
        *run =
            svc->ReviewBranchStream(ctx, id, base, [&emit](const model::AIEvent& e) { emit(e); });
        return run->Err;
      },
      [this](model::AIEvent e) {
        applyBranchReviewEvent(e);
        session().refresh();
      },
      [this, id, run](const base::Err& err) {
        // These resets come before the repository test, so a review that ends after a switch still
        // releases the busy state.
        branchReviewBusy = false;
        branchReviewCancel = nullptr;
        branchReviewStatus.clear();
        resetBranchReviewStream();
        SessionPart& s = session();
        if (!stillShown(*this, id)) return;
        model::BranchReviewOutcome& o = run->Outcome;
        // An outcome without a scope leaves the one on screen in place.
        if (!o.Scope.Base.empty()) branchReviewScope = std::move(o.Scope);
        if (!o.Receipt.Digest.empty()) {
          branchReviewReceipt = std::move(o.Receipt);
          branchReviewStale = false;
        }
        // Taken whether or not err is set, so whatever a failed or interrupted review did return
        // is shown beside its error.
        branchReviewFindings = std::move(o.Findings);
        branchReviewUnverified = o.Unverified;
        branchReviewOutput = trimmed(o.Text);
        if (err) {
          branchReviewErrCode = apperr::CodeOf(err);
          branchReviewErrText = errorText(err);
          s.reportError(err);
        } else {
          branchReviewErrCode.clear();
          branchReviewErrText.clear();
          s.clearError();
        }
        // The refs moved while the agent read the branch: its receipt may
        // already be behind.
        if (std::exchange(branchReviewRecheck, false)) checkBranchReviewFreshness(false);
        s.refresh();
      });
  if (branchReviewRun.running()) {
    // An interrupt, not a cancel: the completion must still run to clear the busy state and store
    // the outcome.
    branchReviewCancel = [this] { branchReviewRun.interrupt(); };
  } else {
    // If nothing is running after start, no later completion can be relied on to clear the flag,
    // and the modal would refuse further reviews.
    branchReviewBusy = false;
  }
  s.refresh();
}

// Message texts are joined untrimmed, since spaces at their edges belong to the reply: "Looks "
// and "good" become "Looks good" and move the revision by two. Tool titles and thoughts replace
// the status line instead, and a blank one keeps the previous status. Other kinds are ignored.
void BranchReviewPart::applyBranchReviewEvent(const model::AIEvent& e) {
  if (e.Kind == model::ai_event_kind::Tool) {
    if (std::string status = trimmed(e.Title); !status.empty()) branchReviewStatus = status;
  } else if (e.Kind == model::ai_event_kind::Message) {
    branchReviewStream += e.Text;
    ++branchReviewStreamRevision;
  } else if (e.Kind == model::ai_event_kind::Thought) {
    if (std::string status = trimmed(e.Text); !status.empty()) branchReviewStatus = status;
  }
}

void BranchReviewPart::cancelBranchReview() {
  if (!branchReviewCancel) return;
  branchReviewCancel();
  // Stays until the completion clears it, or until a late tool or thought event overwrites it.
  branchReviewStatus = L::WorkbenchAICancelling();
  session().refresh();
}

// ---- freshness --------------------------------------------------------------

void BranchReviewPart::checkBranchReviewFreshness(bool announce) {
  SessionPart& s = session();
  auto svc = branchReviewService(s);
  if (branchReviewBusy || branchReviewReceipt.Digest.empty() || !svc) return;
  // A receipt for another base needs no read to be judged stale, and a check still running must
  // not overwrite that verdict.
  if (branchReviewReceipt.Base != branchReviewBase) {
    branchReviewCheck.cancel();
    branchReviewStale = true;
    s.refresh();
    return;
  }
  // A check the user asked for still owes its toast when a newer one
  // replaces it.
  announce = announce || (branchReviewCheck.running() && branchReviewCheckAnnounce);
  branchReviewCheckAnnounce = announce;
  // The verdict is about the receipt held when the check began, so the completion compares with
  // this copy and not with the member.
  const model::BranchReviewReceipt receipt = branchReviewReceipt;
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  branchReviewCheck.start(
      s, "ai.branch-review.fingerprint", TaskKind::Normal, id,
      [svc, id, base](const base::Context& ctx) {
        return svc->ReviewBranchFingerprint(ctx, id, base);
      },
      [this, id, base, receipt, announce](base::Result<model::BranchReviewFingerprint> got) {
        SessionPart& s = session();
        if (!stillShown(*this, id) || base != branchReviewBase) return;
        // A failed read counts as stale, because nothing then confirms that the receipt still
        // matches the branch.
        branchReviewStale = !got || got->Stale(receipt);
        if (announce) {
          s.ShowToast(branchReviewStale ? L::WorkbenchBranchReviewStaleToast()
                                        : L::WorkbenchReviewFreshToast());
        }
        s.refresh();
      });
  s.refresh();
}

void BranchReviewPart::branchReviewRefsChanged() {
  // A hidden modal is skipped; its next opening checks a held receipt once the scope has loaded.
  if (!branchReviewOpen || !stillShown(*this, branchReviewRepoID)) return;
  if (branchReviewBusy) {
    branchReviewRecheck = true;  // the review's receipt is checked when it lands
    return;
  }
  checkBranchReviewFreshness(false);
}

// ---- leaving the modal ------------------------------------------------------

void BranchReviewPart::openBranchReviewFinding(const model::BranchReviewFinding& f) {
  const model::BranchReviewReceipt& r = branchReviewReceipt;
  // The receipt's commit ids are used instead of its ref names, so the comparison shows the
  // commits that were reviewed even after the branch has moved. Without both ids the modal stays
  // open.
  if (!branchReviewFindingOpenable(f) || r.BaseOID.empty() || r.HeadOID.empty()) return;
  branchReviewOpen = false;
  SessionPart& s = session();
  s.requests.ask(history::CompareRange{.base = r.BaseOID,
                                       .baseLabel = shortOID(r.BaseOID),
                                       .other = r.HeadOID,
                                       .otherLabel = shortOID(r.HeadOID),
                                       .path = f.Path});
  s.refresh();
}

void BranchReviewPart::openBranchReviewCommit(std::string_view rev) {
  const std::string revision = trimmed(rev);
  // A blank revision leaves the modal open.
  if (revision.empty()) return;
  branchReviewOpen = false;
  SessionPart& s = session();
  s.requests.ask(history::ShowCommit{revision});
  s.refresh();
}

void BranchReviewPart::copyBranchReview() {
  // Only a finished review's text can be copied: startBranchReview clears the output, and the
  // reply still streaming in is kept in branchReviewStream.
  if (branchReviewOutput.empty()) return;
  session().copyToClipboard(branchReviewOutput);
}

}  // namespace larkspire::views

// The branch review modal's operations: opening and closing, the bases,
// stored receipt and scope reads, the review with its streamed events, the
// freshness check, and opening a finding or a commit.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace kind = model::branch_review_base_kind;

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

std::shared_ptr<service::AIBranchReviewAPI> branchReviewService(const App& app) {
  return std::dynamic_pointer_cast<service::AIBranchReviewAPI>(app.services.AI);
}

bool repoReadyForReview(const App& app) {
  return app.gitRepo && !app.gitRepo->Root.empty() && !app.gitRepo->Bare;
}

// The bound repository is still the shown one.
bool stillShown(const App& app, const std::string& repoID) {
  return app.gitRepo && app.gitRepo->ID == repoID && app.branchReviewRepoID == repoID;
}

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
  if (!f.Verified || f.Path.empty() || f.Path.front() == '/' || f.Path.front() == '-') {
    return false;
  }
  std::string_view rest = f.Path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view step = rest.substr(0, slash);
    if (step == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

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

bool branchReviewScopeCut(const model::BranchReviewScope& s) {
  return s.Truncated || s.FilesListed < s.Files;
}

// ---- state ------------------------------------------------------------------

bool BranchReviewPart::branchReviewAvailable() const {
  return branchReviewService(app()) != nullptr;
}

void BranchReviewPart::clearBranchReviewResult() {
  branchReviewOutput.clear();
  branchReviewReceipt = {};
  branchReviewFindings.clear();
  branchReviewUnverified = 0;
  branchReviewStale = false;
}

void BranchReviewPart::resetBranchReviewStream() {
  branchReviewStream.clear();
  ++branchReviewStreamRevision;
}

// Moves the sequence on; the inbox takes only events of the new value.
uint64_t BranchReviewPart::raiseBranchReviewSeq() {
  const uint64_t seq = ++branchReviewSeq;
  if (!branchReviewInbox) branchReviewInbox = std::make_shared<AIEventInbox>();
  std::lock_guard lock(branchReviewInbox->mu);
  branchReviewInbox->events.clear();
  branchReviewInbox->turn = seq;
  return seq;
}

void BranchReviewPart::openBranchReview() {
  App& a = app();
  if (!repoReadyForReview(a)) return;
  // A review still running (after the frame's own dismissal) ends first:
  // its result would belong to a sequence value that is about to move.
  if (branchReviewBusy && branchReviewCancel) std::exchange(branchReviewCancel, nullptr)();
  branchReviewOpen = true;
  if (branchReviewRepoID != a.gitRepo->ID) {
    branchReviewRepoID = a.gitRepo->ID;
    branchReviewBase.clear();
    branchReviewBaseLabel.clear();
    branchReviewScope = {};
    resetBranchReviewStream();
    clearBranchReviewResult();
  }
  raiseBranchReviewSeq();
  branchReviewLoading = true;
  branchReviewLoadErr.clear();
  branchReviewStatus.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  branchReviewBusy = false;
  branchReviewCancel = nullptr;
  branchReviewCheck.cancel();
  branchReviewRecheck = false;
  if (branchReviewAvailable()) {
    loadBranchReviewBases();
  } else {
    branchReviewLoading = false;
    branchReviewLoadErr = L::WorkbenchReviewUnavailable();
  }
  a.refresh();
}

void BranchReviewPart::closeBranchReview() {
  if (branchReviewBusy) cancelBranchReview();
  branchReviewOpen = false;
  app().refresh();
}

void BranchReviewPart::dismissBranchReview() {
  branchReviewOpen = false;
  app().refresh();
}

void BranchReviewPart::closeBranchReviewOverlays() {
  branchReviewOpen = false;
  if (branchReviewCancel) std::exchange(branchReviewCancel, nullptr)();
  branchReviewBusy = false;
  branchReviewCheck.cancel();
  branchReviewRecheck = false;
  branchReviewRepoID.clear();
  branchReviewReceipt = {};
}

// ---- reads ------------------------------------------------------------------

void BranchReviewPart::loadBranchReviewBases() {
  App& a = app();
  auto svc = branchReviewService(a);
  if (!svc) return;
  const std::string id = branchReviewRepoID;
  const uint64_t seq = branchReviewSeq;
  auto got = std::make_shared<model::BranchReviewBases>();
  a.background(
      "ai.branch-review.bases", TaskKind::Normal,
      [svc, id, got](const base::Context& ctx) -> base::Err {
        auto bases = svc->ReviewBranchBases(ctx, id);
        if (!bases) return bases.error();
        *got = std::move(*bases);
        return {};
      },
      [this, id, seq, got](const base::Err& err) {
        App& a = app();
        if (seq != branchReviewSeq || !branchReviewOpen || !stillShown(a, id)) return;
        branchReviewLoading = false;
        if (err) {
          branchReviewLoadErr = errorText(err);
          branchReviewErrCode = apperr::CodeOf(err);
          a.reportError(err);
          a.refresh();
          return;
        }
        branchReviewBases = std::move(*got);
        loadBranchReviewReceipt();
        std::string base = branchReviewBases.Choice;
        for (const model::BranchReviewBase& o : branchReviewBases.Options) {
          if (!branchReviewBase.empty() && o.Ref == branchReviewBase) {
            base = branchReviewBase;
            break;
          }
        }
        if (!base.empty()) {
          selectBranchReviewBase(base);
        } else {
          branchReviewBase.clear();
          branchReviewBaseLabel.clear();
        }
        a.refresh();
      });
}

void BranchReviewPart::loadBranchReviewReceipt() {
  App& a = app();
  auto svc = branchReviewService(a);
  if (!svc || !branchReviewReceipt.Digest.empty()) return;
  const std::string id = branchReviewRepoID;
  const uint64_t seq = branchReviewSeq;
  auto got = std::make_shared<std::optional<model::BranchReviewReceipt>>();
  a.background(
      "ai.branch-review.receipt", TaskKind::Normal,
      [svc, id, got](const base::Context& ctx) -> base::Err {
        *got = svc->ReviewBranchReceipt(ctx, id);
        return {};
      },
      [this, id, seq, got](const base::Err&) {
        if (seq != branchReviewSeq || !stillShown(app(), id)) return;
        if (!got->has_value() || (*got)->Digest.empty()) return;
        if (!branchReviewReceipt.Digest.empty()) return;
        branchReviewReceipt = std::move(**got);
        app().refresh();
        checkBranchReviewFreshness(false);
      });
}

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

std::string BranchReviewPart::branchReviewRefForLabel(std::string_view label) const {
  for (const model::BranchReviewBase& o : branchReviewBases.Options) {
    if (branchReviewBaseLabelFor(o.Ref) == label) return o.Ref;
  }
  return {};
}

std::string BranchReviewPart::branchReviewShownLabel() const {
  if (!branchReviewBaseLabel.empty() && !branchReviewRefForLabel(branchReviewBaseLabel).empty()) {
    return branchReviewBaseLabel;
  }
  return branchReviewBaseLabelFor(branchReviewBase);
}

void BranchReviewPart::pickBranchReviewLabel(std::string_view label) {
  if (std::string ref = branchReviewRefForLabel(label); !ref.empty()) {
    selectBranchReviewBase(ref);
  }
  app().refresh();
}

void BranchReviewPart::selectBranchReviewBase(const std::string& ref) {
  branchReviewBase = ref;
  branchReviewBaseLabel = branchReviewBaseLabelFor(ref);
  // The last review belonged to another range.
  if (!branchReviewReceipt.Base.empty() && branchReviewReceipt.Base != ref) {
    clearBranchReviewResult();
  }
  loadBranchReviewScope();
}

void BranchReviewPart::loadBranchReviewScope() {
  App& a = app();
  auto svc = branchReviewService(a);
  if (!svc) return;
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  const uint64_t seq = branchReviewSeq;
  branchReviewLoading = true;
  branchReviewLoadErr.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  auto got = std::make_shared<model::BranchReviewScope>();
  a.background(
      "ai.branch-review.scope", TaskKind::Normal,
      [svc, id, base, got](const base::Context& ctx) -> base::Err {
        auto scope = svc->ReviewBranchScope(ctx, id, base);
        if (!scope) return scope.error();
        *got = std::move(*scope);
        return {};
      },
      [this, id, base, seq, got](const base::Err& err) {
        App& a = app();
        if (seq != branchReviewSeq || !branchReviewOpen || !stillShown(a, id) ||
            base != branchReviewBase) {
          return;
        }
        branchReviewLoading = false;
        if (err) {
          branchReviewScope = {};
          branchReviewLoadErr = errorText(err);
          branchReviewErrCode = apperr::CodeOf(err);
          a.refresh();
          return;
        }
        branchReviewScope = std::move(*got);
        a.refresh();
        checkBranchReviewFreshness(false);
      });
}

// ---- the review -------------------------------------------------------------

void BranchReviewPart::sendBranchReview() {
  App& a = app();
  if (branchReviewBusy || branchReviewBase.empty()) return;
  auto svc = branchReviewService(a);
  if (!svc) {
    branchReviewLoadErr = L::WorkbenchReviewUnavailable();
    a.refresh();
    return;
  }
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  const uint64_t seq = raiseBranchReviewSeq();
  branchReviewBusy = true;
  branchReviewCheck.cancel();  // the review brings a receipt of its own
  resetBranchReviewStream();
  branchReviewStatus.clear();
  branchReviewErrCode.clear();
  branchReviewErrText.clear();
  clearBranchReviewResult();
  auto run = std::make_shared<service::BranchReviewRun>();
  auto cancel = a.background(
      "ai.branch-review", TaskKind::Normal,
      [svc, id, base, run,
       onEvent = branchReviewStreamHandler(seq)](const base::Context& ctx) -> base::Err {
        *run = svc->ReviewBranchStream(ctx, id, base, onEvent);
        return run->Err;
      },
      [this, id, seq, run](const base::Err& err) {
        // Only the newest review owns the busy state: an older one's
        // completion must not end a review started after it.
        if (seq != branchReviewSeq) return;
        branchReviewBusy = false;
        branchReviewCancel = nullptr;
        branchReviewStatus.clear();
        resetBranchReviewStream();
        App& a = app();
        if (!stillShown(a, id)) return;
        model::BranchReviewOutcome& o = run->Outcome;
        if (!o.Scope.Base.empty()) branchReviewScope = std::move(o.Scope);
        if (!o.Receipt.Digest.empty()) {
          branchReviewReceipt = std::move(o.Receipt);
          branchReviewStale = false;
        }
        branchReviewFindings = std::move(o.Findings);
        branchReviewUnverified = o.Unverified;
        branchReviewOutput = trimmed(o.Text);
        if (err) {
          branchReviewErrCode = apperr::CodeOf(err);
          branchReviewErrText = errorText(err);
          a.reportError(err);
        } else {
          branchReviewErrCode.clear();
          branchReviewErrText.clear();
          a.clearError();
        }
        // The refs moved while the agent read the branch: its receipt may
        // already be behind.
        if (std::exchange(branchReviewRecheck, false)) checkBranchReviewFreshness(false);
        a.refresh();
      });
  if (branchReviewBusy && seq == branchReviewSeq) branchReviewCancel = std::move(cancel);
  a.refresh();
}

service::AIEventFunc BranchReviewPart::branchReviewStreamHandler(uint64_t seq) {
  return [inbox = branchReviewInbox, host = app().host, alive = std::weak_ptr<bool>(app().alive),
          self = &app(), seq](const model::AIEvent& e) {
    if (!pushAIEvent(*inbox, seq, e) || !host) return;
    host->OnMain([alive, self] {
      if (alive.expired()) return;
      self->takeBranchReviewEvents();
    });
  };
}

void BranchReviewPart::takeBranchReviewEvents() {
  if (!branchReviewInbox) return;
  uint64_t seq = 0;
  std::vector<model::AIEvent> events = takeAIEvents(*branchReviewInbox, seq);
  if (events.empty() || seq != branchReviewSeq || !branchReviewBusy) return;
  for (const model::AIEvent& e : events) applyBranchReviewEvent(e);
  app().refresh();
}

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
  branchReviewStatus = L::WorkbenchAICancelling();
  app().refresh();
}

// ---- freshness --------------------------------------------------------------

void BranchReviewPart::checkBranchReviewFreshness(bool announce) {
  App& a = app();
  auto svc = branchReviewService(a);
  if (branchReviewBusy || branchReviewReceipt.Digest.empty() || !svc) return;
  if (branchReviewReceipt.Base != branchReviewBase) {
    branchReviewCheck.cancel();
    branchReviewStale = true;
    a.refresh();
    return;
  }
  // A check the user asked for still owes its toast when a newer one
  // replaces it.
  announce = announce || (branchReviewCheck.running() && branchReviewCheckAnnounce);
  branchReviewCheckAnnounce = announce;
  const model::BranchReviewReceipt receipt = branchReviewReceipt;
  const std::string id = branchReviewRepoID;
  const std::string base = branchReviewBase;
  const uint64_t seq = branchReviewSeq;
  branchReviewCheck.start(
      a, "ai.branch-review.fingerprint", TaskKind::Normal, id,
      [svc, id, base](const base::Context& ctx) {
        return svc->ReviewBranchFingerprint(ctx, id, base);
      },
      [this, id, base, seq, receipt, announce](base::Result<model::BranchReviewFingerprint> got) {
        App& a = app();
        if (seq != branchReviewSeq || !stillShown(a, id) || base != branchReviewBase) return;
        branchReviewStale = !got || got->Stale(receipt);
        if (announce) {
          a.toastMsg = branchReviewStale ? L::WorkbenchBranchReviewStaleToast()
                                         : L::WorkbenchReviewFreshToast();
        }
        a.refresh();
      });
  a.refresh();
}

void BranchReviewPart::branchReviewRefsChanged() {
  if (!branchReviewOpen || !stillShown(app(), branchReviewRepoID)) return;
  if (branchReviewBusy) {
    branchReviewRecheck = true;  // the review's receipt is checked when it lands
    return;
  }
  checkBranchReviewFreshness(false);
}

// ---- leaving the modal ------------------------------------------------------

void BranchReviewPart::openBranchReviewFinding(const model::BranchReviewFinding& f) {
  const model::BranchReviewReceipt& r = branchReviewReceipt;
  if (!branchReviewFindingOpenable(f) || r.BaseOID.empty() || r.HeadOID.empty()) return;
  branchReviewOpen = false;
  App& a = app();
  a.openCompareRange(r.BaseOID, shortOID(r.BaseOID), r.HeadOID, shortOID(r.HeadOID), f.Path);
  a.refresh();
}

void BranchReviewPart::openBranchReviewCommit(std::string_view rev) {
  const std::string revision = trimmed(rev);
  if (revision.empty()) return;
  branchReviewOpen = false;
  App& a = app();
  a.showWorkbenchTab(2);
  a.loadCommitDetail(revision);
  a.refresh();
}

void BranchReviewPart::copyBranchReview() {
  if (branchReviewOutput.empty()) return;
  app().copyToClipboard(branchReviewOutput);
}

}  // namespace larkspire::views

#pragma once

// The branch review modal: the agent reviews the commits the current branch
// has beyond a base the user picks. It shows the bases and what a review
// would send, streams the reply, and keeps the review text, the findings
// (file lines checked against the sent diff) and the receipt of what was
// reviewed, which the AI service also stores per repository. Read-only
// towards the repository.
//
// Every read, review and freshness check is a Load or a Stream: an opening
// and a newer review replace what still runs, so a result or streamed event
// of an older one is dropped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/branch_review.h"
#include "service/api/ai_api.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/framework/stream.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kBranchReviewDialog{"BranchReview"};

struct BranchReviewState {
  bool branchReviewOpen = false;
  std::string branchReviewRepoID;  // the repository the state belongs to; empty: unbound
  // The reads of an opening: the bases, the stored receipt, the chosen
  // base's scope.
  Load<model::BranchReviewBases> branchReviewBasesLoad;
  Load<std::optional<model::BranchReviewReceipt>> branchReviewReceiptLoad;
  Load<model::BranchReviewScope> branchReviewScopeLoad;
  bool branchReviewLoading = false;  // bases or scope are being read
  std::string branchReviewLoadErr;   // replaces the body
  model::BranchReviewBases branchReviewBases;
  std::string branchReviewBase;       // the chosen base ref
  std::string branchReviewBaseLabel;  // its label in the drop-down
  model::BranchReviewScope branchReviewScope;
  bool branchReviewBusy = false;
  // The review with the agent's events.
  Stream<model::AIEvent> branchReviewRun;
  // The review's Cancel: set while the newest review runs, it stops the
  // agent and the review still reports.
  base::CancelFunc branchReviewCancel;
  std::string branchReviewStream;
  uint64_t branchReviewStreamRevision = 0;  // moves with every change of the stream
  std::string branchReviewStatus;
  std::string branchReviewOutput;
  model::BranchReviewReceipt branchReviewReceipt;  // none while its Digest is empty
  std::vector<model::BranchReviewFinding> branchReviewFindings;
  int64_t branchReviewUnverified = 0;
  bool branchReviewStale = false;
  // The freshness check: a newer one replaces one still running, since the
  // branch or its base may have moved after it read them.
  Load<model::BranchReviewFingerprint> branchReviewCheck;
  bool branchReviewCheckAnnounce = false;  // the running check ends in a toast
  bool branchReviewRecheck = false;        // the refs moved while a review ran
  std::string branchReviewErrCode;         // of the last failed base load, scope load or review
  std::string branchReviewErrText;         // of the last failed review
};

struct BranchReviewPart : BranchReviewState, SessionLink {
  // Entry (palette, the change list's chip, the AI rail): opens the modal
  // bound to the shown repository and reads the bases.
  void openBranchReview();
  // Footer Close and the header's ×: cancels a running review and hides.
  void closeBranchReview();
  // Escape and the backdrop: hides only; a running review goes on.
  void dismissBranchReview();
  void loadBranchReviewBases();
  void loadBranchReviewReceipt();
  // The label of a base ref in the drop-down, and back.
  std::string branchReviewBaseLabelFor(std::string_view ref) const;
  std::string branchReviewRefForLabel(std::string_view label) const;
  // The drop-down's label: the chosen one when an option carries it, else
  // the chosen base's.
  std::string branchReviewShownLabel() const;
  // The user picked a label in the drop-down.
  void pickBranchReviewLabel(std::string_view label);
  void selectBranchReviewBase(const std::string& ref);
  void loadBranchReviewScope();
  // The Review button: asks first ("ai-branch-review-secret") when the
  // shown scope names files whose diff looks secret, then reviews.
  void sendBranchReview();
  // Reviews the branch against the chosen base at once.
  void startBranchReview();
  void cancelBranchReview();
  // Checks the receipt against the branch as it is now; announce ends in a
  // toast.
  void checkBranchReviewFreshness(bool announce);
  bool branchReviewChecking() const { return branchReviewCheck.running(); }
  // The refs of the shown repository changed: a shown review checks its
  // freshness again (after the review running, if one is).
  void branchReviewRefsChanged();
  void openBranchReviewFinding(const model::BranchReviewFinding& finding);
  void openBranchReviewCommit(std::string_view rev);
  void copyBranchReview();
  // Another repository is shown: the modal hides, a running review is
  // cancelled, and the binding and receipt go.
  void closeBranchReviewOverlays();

  // The window's AI service offers the branch review.
  bool branchReviewAvailable() const;

 private:
  void clearBranchReviewResult();
  void resetBranchReviewStream();
  void applyBranchReviewEvent(const model::AIEvent& event);
  // Drops the reads and the freshness check still running.
  void cancelBranchReviewReads();
};

// Registers the branch review command.
void registerBranchReview(BranchReviewPart& part);

// A finding's location: "path:line", or "path:line-end" for a range.
std::string branchReviewFindingLocation(const model::BranchReviewFinding& finding);
// Whether a finding may be opened: verified, with a relative path inside the
// repository (no absolute path, no ".." step).
bool branchReviewFindingOpenable(const model::BranchReviewFinding& finding);
// The receipt's agent: the name, " · " and the model when named; "ACP" when
// both are empty.
std::string branchReviewAgentText(const model::BranchReviewReceipt& receipt);
// The receipt's heading line.
std::string branchReviewReceiptText(const model::BranchReviewReceipt& receipt);
// Whether an error code offers the AI settings link.
bool branchReviewOffersSettings(std::string_view code);
// Whether the scope line warns that not everything was sent.
bool branchReviewScopeCut(const model::BranchReviewScope& scope);

}  // namespace larkspire::views

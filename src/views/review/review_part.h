#pragma once

// The change review: the user picks uncommitted files of the shown
// repository, the agent reviews them while its reply streams in, and the
// result stays with a scope line and a receipt (digest, agent, model, the
// files sent). A freshness check asks whether the changes still match the
// receipt; a receipt file opens its diff in the Changes tab. Nothing here
// stages, commits or writes: the reply is advice only.
//
// The review is a Stream and the freshness check a Load: an event or an
// answer of an older run never lands in a newer one, and neither lands once
// another repository is shown.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/ai.h"
#include "model/status.h"
#include "service/api/ai_api.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/framework/stream.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kReviewDialog{"Review"};

// One row of the file list: a folder header before the first change of
// each run of changes in one folder, or a change. change indexes
// reviewMap.Changes; a header names the folder of that change.
struct reviewListRow {
  bool header = false;
  size_t change = 0;
};

// The file list's rows for the changes, in change-map order.
std::vector<reviewListRow> reviewListRows(const std::vector<model::ChangeReview>& changes);
// A folder header's text: the folder, "/" for the top of the repository.
std::string reviewFolderLabel(std::string_view dir);
// A change's name under its header: the path without the folder and its
// slash in front, the whole path when it does not begin with them.
std::string reviewFileLabel(std::string_view path, std::string_view dir);
// "+12 −3": additions and deletions, with the minus sign U+2212.
std::string reviewCountsText(int64_t additions, int64_t deletions);
// The label of a risk tag; a tag it does not know is shown as it is.
std::string reviewRiskLabel(std::string_view tag);
// Whether a risk tag's chip is drawn in the warning colours.
bool reviewRiskWarns(std::string_view tag);

struct ReviewState {
  bool reviewOpen = false;
  model::ChangeMap reviewMap;
  std::vector<bool> reviewChecked;  // one per reviewMap.Changes entry
  bool reviewLoading = false;
  std::string reviewLoadErr;
  bool reviewBusy = false;
  base::CancelFunc reviewCancel;
  std::string reviewStream;
  std::string reviewStatus;
  std::string reviewOutput;
  model::AIScope reviewScope;
  model::ReviewReceipt reviewReceipt;
  bool reviewStale = false;

  // The file list's rows; rebuilt with every map, with the revision moved.
  std::vector<reviewListRow> reviewRows;
  uint64_t reviewRowsRevision = 0;
  // Moves with every change of reviewChecked.
  uint64_t reviewCheckedRevision = 0;
  // Moves whenever reviewStream is emptied (appending leaves it).
  uint64_t reviewStreamRevision = 0;
  // The review with the agent's events.
  Stream<model::AIEvent> reviewRun;
  // The freshness check: the digest of the receipt's files as they are now.
  // Opening and another repository drop one still running.
  Load<std::string> reviewCheck;
  Load<model::ChangeMap> reviewMapLoad;
};

struct ReviewPart : ReviewState, SessionLink {
  // The palette's entry: opens the modal with cleared state and loads the
  // change map. A review still running goes on and stays cancellable.
  void openReview();
  void reloadReviewMap();
  // The paths of the selected changes, in change-map order.
  std::vector<std::string> reviewSelectedPaths() const;
  size_t reviewSelectedCount() const;
  // The check box of the change at index i; the footer's two buttons.
  void setReviewChecked(size_t i, bool on);
  void setAllReviewChecked(bool on);
  // The footer's Review: looks through what the selection would send and
  // reviews it; when text looks secret nothing is sent, and the user is
  // asked first ("ai-review-secret").
  void reviewAsk();
  // The confirmation's Send anyway: reviews the selection without the look.
  void reviewSend();
  void applyReviewEvent(const model::AIEvent& event);
  void reviewCancelTurn();
  void reviewCheckFreshness();
  bool reviewChecking() const { return reviewCheck.running(); }
  // A receipt file's link: closes the modal and shows that file's diff on
  // the side it was reviewed on.
  void openReviewEvidence(const std::string& path, bool staged);
  void copyReviewOutput();
  // The footer's Close cancels a running review; the frame's × does not.
  void closeReview();
  void dismissReview();
  // Another repository is shown: the modal closes and its results go; a
  // running review goes on, and its outcome is dropped.
  void closeReviewOverlays();

  // "3 files · 4.0 KB sent" and "Receipt 0123abcd · agent · model".
  std::string reviewScopeLine() const;
  std::string reviewReceiptLine() const;

 private:
  void startReview(bool checkSecrets);
  void endReviewTurn();
};

// Subscribes the change review to the repository session.
void registerReview(ReviewPart& part);

}  // namespace larkspire::views

#pragma once

// Operations Git stopped halfway: the banner's texts and its ways out
// (continue, skip a step, abort with a recovery snapshot), the bisect and
// its marks, the plan of a paused interactive rebase with its edits, and
// rewording a commit, queued for a plan entry or at once.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kRewordDialog{"Reword"};

// ---- pure helpers (plan_rows.cpp) --------------------------------------------

// The command line offered for copying after a failed abort of an operation
// of kind; empty for an unknown or no kind.
std::string abortCommandFor(std::string_view kind);

// Whether Git can skip the current step of an operation of kind: a rebase,
// a patch series, a cherry-pick or a revert; never a merge.
bool operationSkippable(std::string_view kind);

// The first whitespace-separated field of a plan line, lower-cased.
std::string planCommandWord(std::string_view line);

// The commit hash of a plan line (its second field); empty when it has fewer
// than two.
std::string planLineHash(std::string_view line);

// The message of a plan line: what follows its first "#", trimmed.
std::string planLineMessage(std::string_view line);

// The command buttons of a plan row, in display order.
enum class PlanButton { Keep, Drop, Squash, Reword, Edit, Fixup };
std::vector<PlanButton> planRowButtons(std::string_view line);

// The command a plan button sets; Reword opens the message editor instead.
std::string planButtonCommand(PlanButton b);

// How many plan rows the banner shows, the list's height and the entries
// left out of it.
inline constexpr int kPlanRowsShown = 8;
inline constexpr int kPlanRowPitch = 28;
int planRowsShown(size_t entries);
int planListHeight(size_t entries);
int planMoreCount(size_t entries);

// The identity of plan row i: its line, ":" and i; the bare number for an
// index outside the plan.
std::string planRowKey(const std::vector<std::string>& plan, int i);

struct OperationsState {
  // plan edits run one at a time: from an edit's start until the status
  // read that shows its result has landed
  bool rebasePlanEditing = false;
  uint64_t rebasePlanWaitRead = 0;  // the status read the plan waits for

  // the reword modal
  bool rebaseRewordOpen = false;
  bool rebaseRewordBusy = false;
  bool rebaseRewordDirect = false;
  std::string rebaseRewordHash;
  int rebaseRewordIndex = 0;
  std::string rebaseRewordText;
};

struct OperationsPart : OperationsState, SessionLink {
  // ---- the banner (app_operations.cpp) ---------------------------------------
  // The kind of the operation in progress; empty when none.
  const std::string& operationKind() const;
  // The banner's title: the operation's name, with " step/total" when the
  // status counts steps.
  std::string operationTitle() const;
  // The line under the banner's row; empty when none.
  std::string operationHint() const;
  bool bareBannerShown() const;
  bool operationBannerShown() const;
  // Whether the banner offers Skip step.
  bool canSkipOperation() const;
  void continueOperation();
  void skipOperation();
  void requestAbortOperation();
  void abortOperation();

  // ---- bisect (app_operations.cpp) ---------------------------------------------
  void requestStartBisect(const std::string& rev);
  void runStartBisect(const std::string& rev);
  // mark: "good", "bad" or "skip"; the first marks HEAD.
  void bisectMark(const std::string& mark);
  void bisectMarkRev(const std::string& rev, const std::string& mark);

  // ---- the rebase plan (app_rebase_plan.cpp) ------------------------------------
  // The remaining entries of the paused interactive rebase; empty for any
  // other state.
  const std::vector<std::string>& rebasePlan() const;
  // Whether the plan's buttons and drag are off: an edit is running or the
  // status showing its result has not landed yet.
  bool rebasePlanLocked() const;
  void reorderRebaseTodo(int from, int to);
  void moveRebaseTodo(int index, int delta);
  void setRebaseTodo(int index, const std::string& command);
  void autosquashRebaseTodos();

  // ---- rewording (app_rebase_plan.cpp) -------------------------------------------
  void openRebaseReword(int index, const std::string& line);
  void openCommitReword(const std::string& hash, const std::string& subject);
  void closeRewordModal();
  void saveRebaseReword();
  void saveCommitReword();
  // Whether a reword is queued for exactly the stopped commit.
  bool rewordQueuedFor(const std::string& stopped) const;
  void applyRebaseReword(const std::string& stopped);

  // ---- the interactive rebase's start (app_rebase_plan.cpp) -------------------
  void requestInteractiveRebase(const std::vector<std::string>& parents);
  // Starts it, once confirmed, from base, or from the root when root is set.
  void runInteractiveRebase(const std::string& base, bool root);

  // A repository switch: the modal closes, queued rewords and the plan's
  // lock are forgotten.
  void resetOperations();
};

// Registers the confirmation operations of abort, bisect start and the
// interactive rebase.
void registerOperations(OperationsPart& part);

}  // namespace larkspire::views

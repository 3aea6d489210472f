#pragma once

// The split-commit composer: a dialog that splits the HEAD commit (or the
// commit a paused interactive rebase stopped at for editing) into new
// commits. Each hunk of a file Git can split, and each file that can only be
// taken whole, is a row the user ticks into one of two new commits; rows left
// unticked form the remainder, which keeps the commit's own message.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/diff.h"
#include "model/history.h"
#include "model/rewrite.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kSplitCommitDialog{"SplitCommit"};

// One row of the composer.
//   Kind 0: header of a file split by hunks (Path, Added, Deleted of the
//           whole file, HunkCount; Hunk is -1). Not tickable.
//   Kind 1: one hunk of that file (Path, Hunk index, Header "@@" line, the
//           hunk's Added and Deleted). Tickable.
//   Kind 2: a file that can only be taken whole (Path, Added, Deleted,
//           Reason, a catalogue text; Hunk is -1). Tickable.
struct commitSplitRow {
  int Kind = 0;
  std::string Path;
  int Hunk = -1;
  std::string Header;
  int Added = 0;
  int Deleted = 0;
  int HunkCount = 0;
  std::string Reason;
};

// The key under which the hunk rows of one file in one new commit merge into
// a single selection.
struct selectionKey {
  int group = 0;
  std::string path;
  auto operator<=>(const selectionKey&) const = default;
};

// ---- pure helpers (split_rows.cpp) -------------------------------------------

// Whether a file of the commit can be taken by hunks: not binary, not a
// submodule, not added, not deleted, not renamed, no change of mode, and at
// least one hunk. Any other file is taken whole.
bool splitHunkSplittable(const model::Diff& d);
// The reason text of a whole row: binary, submodule, rename, new, deleted,
// whole file (no mode change), else mode change; the first that applies.
std::string splitWholeReason(const model::Diff& d);
// The composer's rows for the commit's diffs, file by file in their order.
std::vector<commitSplitRow> buildSplitRows(const std::vector<model::Diff>& diffs);
// "+" and the added count, a blank, U+2212 and the deleted count.
std::string splitStatText(int added, int deleted);
// The message's first line, trimmed.
std::string splitPreviewLine(std::string_view message);
// Whether a row can be ticked into a new commit (hunk and whole rows).
inline bool splitRowTickable(const commitSplitRow& r) {
  return r.Kind == 1 || r.Kind == 2;
}

struct SplitState {
  bool splitOpen = false;                      // the dialog is shown
  bool splitBusy = false;                      // a split runs
  bool splitLoading = false;                   // the commit's changes are being loaded
  bool splitEditStop = false;                  // splitting the stopped commit of a paused rebase
  std::string splitHash;                       // the hash the dialog was opened for, trimmed
  std::string splitSubject;                    // shown in the remainder's preview
  std::string splitBlocked;                    // why this commit cannot be split; empty when it can
  std::string splitError;                      // the last failure, possibly with further lines
  model::SplitResult splitResult;              // a split at an edit stop, shown afterwards
  std::vector<std::string> splitMessageDraft;  // one message per new commit
  model::CommitDetail splitDetail;             // the loaded commit
  std::vector<commitSplitRow> splitRows;       // the composer's rows
  std::vector<int> splitAssign;                // per row its new commit, or -1
  std::vector<bool> splitChecks;               // rows × commits tick boxes
  uint64_t splitRowsRevision = 0;              // moves whenever splitRows is replaced
};

struct SplitPart : SplitState, SessionLink {
  // ---- eligibility and opening (app_split.cpp) ----------------------------------
  // Opens the composer for hash when canSplitCommit allows it; subject is
  // shown as the remainder's until the commit's details load.
  void requestSplitCommit(std::string_view hash, std::string_view subject = {});
  // Builds the rows, the blocking text and the tick state from the commit.
  void fillSplitComposer(const model::CommitDetail& commit);

  // ---- composing ---------------------------------------------------------------
  void splitToggle(int row, int commit);
  void setSplitMessage(int commit, std::string text);
  bool splitCanRun() const;
  // The plan the ticks make; false when the run is not possible.
  bool buildSplitCommitPlan(model::SplitPlan& plan) const;
  // Hunk rows assigned, and distinct paths among all assigned rows.
  int splitSelectedHunks() const;
  int splitSelectedFiles() const;
  // No tickable row is left for the remainder.
  bool splitNoRemainder() const;

  // ---- running and closing ---------------------------------------------------------
  void runSplitCommit();
  void continueSplitRebase();
  void closeSplitCommit();

 private:
  void rebuildSplitChecks();
};

// Subscribes the composer to the repository session.
void registerSplit(SplitPart& part);

}  // namespace larkspire::views

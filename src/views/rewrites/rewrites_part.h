#pragma once

// The "History rewrites" dialog: the open repository's rewrite journal,
// newest first, and the range diff between the commits before and after the
// selected rewrite, with copying Git's raw output, opening a commit of it in
// the history and forgetting a record. The journal list, its selection and
// the loaded range diff are the window's list fields (lists.h).

#include <cstdint>
#include <string>
#include <vector>

#include "model/rewrite.h"
#include "views/framework/dialogs.h"
#include "views/framework/list_state.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kRewritesDialog{"Rewrites"};

// The label of a rewrite kind; an unknown kind is shown as it is.
std::string rewriteKindLabel(const std::string& kind);

// The first 12 characters of the trimmed object name.
std::string rewriteShortName(const std::string& name);

// The commit an entry opens: its new name, else its old one.
std::string rewriteEntryCommit(const model::RangeDiffEntry& entry);

// An entry's position as shown: its decimal value, "-" for 0.
std::string rewritePosition(int64_t index);

struct RewritesState {
  bool rewritesOpen = false;
  // the journal, newest first, and the selected record's range diff
  std::vector<model::Rewrite> rewrites;
  ListState rewriteList;
  int rewriteSelected = -1;
  model::RangeDiff rewriteDetail;
  ListState rewriteEntries;
  int rewriteEntrySelected = -1;
  int64_t rewriteDetailID = 0;  // the record whose range diff is loaded or loading
  bool rewriteDiffLoading = false;
  // Only the newest range diff lands; its generation keys the entry list,
  // which resets with every load, every opening and every reset.
  Load<model::RangeDiff> rewriteDiffLoad;
};

struct RewritesPart : RewritesState, SessionLink {
  void openRewrites();
  void closeRewrites();
  // Loads the journal ("git.rewrites") and selects its newest record.
  void loadRewrites();
  // The list reports index as selected: loads its range diff.
  void selectRewrite(int index);
  // Computes the range diff of record ("git.range-diff").
  void loadRewriteDiff(const model::Rewrite& record);
  // Forgets the record with id, asking nothing ("git.rewrite.delete").
  void deleteRewrite(int64_t id);
  // Closes the dialog and shows the commit name in the history.
  void openRewriteCommit(const std::string& name);

  // The selected record, or null.
  const model::Rewrite* selectedRewrite() const;
  // Whether the detail shown belongs to the selected record and has landed.
  bool rewriteDetailReady() const;
  // The buttons under the detail.
  bool rewriteCanCopyRaw() const;
  bool rewriteCanOpenCommit() const;
  void copyRewriteRaw();
  void openSelectedRewriteEntry();
  // A repository switch: the dialog closed and emptied.
  void resetRewrites();
};

// Registers the dialog's command.
void registerRewrites(RewritesPart& part);

}  // namespace larkspire::views

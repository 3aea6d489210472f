#pragma once

// The History tab's share of a remembered repository: the list, its
// filters, the selected commit's detail with its rows, kept so a return
// builds none, and the commit marked for comparison, a revision of this
// repository alone.

#include <string>
#include <vector>

#include "model/history.h"
#include "views/framework/diff_rows.h"
#include "views/session/history_row_store.h"

namespace larkspire::views {

struct HistoryPart;

struct HistoryMemory {
  HistoryRows History;
  bool Loaded = false;
  std::string Path;
  std::string Ref;
  std::string Branch;
  std::string BranchLabel;
  std::string Search;
  bool HasMore = false;
  bool Reloading = false;
  bool Stale = false;
  bool All = false;
  int CommitSelected = -1;
  model::CommitDetail CommitDetail;
  std::vector<commitDetailRow> CommitRows;
  bool CommitIgnoreWS = false;
  std::string CompareBase;
  std::string CompareBaseShort;
};

// Registers the share with the window's repository memory, and loads the
// list (and the shown commit's signature) when a repository is shown
// without it.
void registerHistoryMemory(HistoryPart& part);

}  // namespace larkspire::views

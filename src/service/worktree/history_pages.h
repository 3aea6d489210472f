#pragma once

// Pages of a history view: its commits read from its running walk, or by
// name from its list where the list already holds them, and the graph lanes
// at any position of it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/log.h"
#include "git/runner.h"
#include "model/graph.h"
#include "service/worktree/history_view.h"

namespace larkspire::service {

// The log a view lists: revision (HEAD when empty), path and options, Skip
// and Max unused.
struct HistorySource {
  const git::Runner& Runner;
  const base::Context& Ctx;
  std::string_view Revision;
  std::string_view Path;
  const git::LogOptions& Opts;
};

// A page of a view and whether more commits follow it.
struct HistoryRead {
  std::vector<git::LogEntry> Commits;
  bool HasMore = false;
};

// The lanes at position skip of the view: those where the last page ended
// when that is skip, else laid out from the view's list, from the last
// page's end when that lies above and from the top otherwise. A view too
// long to list starts from no lanes.
base::Result<model::LaneLayout> LanesAt(const HistorySource& src, HistoryView& view, int64_t skip);

// The commits [skip, skip + pageMax) of the view: those its list already
// holds read by name, the rest from its walk (started again from the top
// when it is not running). A view too long to list reads with a skip.
base::Result<HistoryRead> ReadHistoryPage(const HistorySource& src, HistoryView& view, int64_t skip,
                                          int64_t pageMax);

}  // namespace larkspire::service

#pragma once

// The outcome of a multi-file stage, unstage or discard and the ways on from
// it: the "Batch result" dialog (the paths grouped by reason), the retry of
// the failed paths after clearing lock files, and the two housekeeping
// actions that remove things in bulk: cleaning untracked files and deleting
// merged branches.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/staging.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/framework/framework_part.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kBatchDetailsDialog{"BatchDetails"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kBatchFixLocksAction{"BatchFixLocks"};
inline constexpr BannerAction kBatchDetailsAction{"BatchDetails"};

// The paths of one section that share one reason text, in their order.
struct reasonGroup {
  std::string reason;
  std::vector<std::string> paths;
  bool operator==(const reasonGroup&) const = default;
};

// Walks the paths in order: the first path with a reason opens a group,
// later paths with the same reason join it. Without a reason function every
// path's reason is empty (one group). Linear in the number of paths.
// The reason function's text must outlive the call (a value of the
// outcome's maps, a kept catalogue text).
using reasonFunc = std::function<std::string_view(const std::string&)>;
std::vector<reasonGroup> groupByReason(const std::vector<std::string>& paths,
                                       const reasonFunc& reason);

// The text of a skip code ("missing", "conflict", ...); empty for a code it
// does not know.
std::string batchSkipText(std::string_view code);

// The colour a count chip or a section title is drawn in.
enum class BatchTone { Danger, Warning, Success };

// One section of the dialog: failed, skipped or done.
struct batchSection {
  std::string title;  // "Failed 3"
  BatchTone tone = BatchTone::Danger;
  std::vector<reasonGroup> groups;
};

// The sections of an outcome in the dialog's order (failed with Git's
// explanation, skipped with the skip code's text, done without a reason);
// a section without paths is left out.
std::vector<batchSection> batchSections(const model::BatchOutcome& outcome);

// One row of the dialog's scrolling list: the sections flattened so that a
// list of any length is drawn as a virtual list of equal rows.
struct batchRow {
  enum Kind : uint8_t { Title, Reason, Path, Gap };
  Kind kind = Path;
  BatchTone tone = BatchTone::Danger;
  bool groupTop = false;     // the first row of a reason group's box
  bool groupBottom = false;  // its last row
  std::string text;          // the original bytes; the view escapes what it draws
};

// The rows of the sections: each section's title, then per group its reason
// broken into lines of at most wrapCells terminal cells (at its own line
// feeds first), then its paths one per row; a gap row between groups and
// between sections.
std::vector<batchRow> batchRows(std::vector<batchSection> sections, int wrapCells);

// A reason text broken into lines: at its line feeds, then wherever a line
// would pass cells terminal cells. An empty text gives no line.
std::vector<std::string> wrapReason(std::string_view text, int cells);

struct BatchPart : SessionLink {
  // ---- batch result and retry (app_batch.cpp) -------------------------------
  // Closes the "Batch result" dialog.
  void closeBatchDetails();
  // Lists the lock files of the batch's repository and asks for the
  // "retry-batch-locks" confirmation (also without locks). Nothing without
  // failed paths, without a Git service or while a batch runs.
  void prepareBatchRetry();
  // The confirmation's operation: clears the lock files, then runs the
  // batch's action again on its failed paths; the new outcome replaces the
  // old one and its snapshots become the undo target.
  void retryBatchFailed();

  // ---- housekeeping (app_cleanup.cpp) ---------------------------------------
  // Asks for "clean-untracked" while the change list holds an untracked file.
  void requestCleanUntracked();
  // Removes the untracked files after their snapshot, which becomes the undo
  // target (also when the removal failed after it).
  void runCleanUntracked();
  // Asks for "delete-merged-branches" once the branches are loaded.
  void requestDeleteMergedBranches();
  // Deletes the local branches merged into HEAD but the current one.
  void deleteMergedBranches();
};

// Registers the batch dialog's retry and the housekeeping confirmations
// (batch_register.cpp). Called once when the window's state is built.
void registerBatch(BatchPart& part);

}  // namespace larkspire::views

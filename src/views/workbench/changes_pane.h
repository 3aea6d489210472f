#pragma once

// What the workbench's queue card and its Changes tab show, decided on the
// workbench part and the session alone so tests need no Qt: the tab strip with its counts, the
// chips, the list area's state, the group batch buttons, a file row's tooltip and context menu, and
// the footer under every tab. The widgets (views/workbench/widgets/queue_card.h, change_list.h)
// only draw these and call the part.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "views/framework/menu.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

struct queueTabView {
  int tab = 0;
  std::string label;
  int64_t count = 0;
  bool showCount = false;
  bool selected = false;
  std::string tooltip;  // the label, or "label · count" above 0
  bool operator==(const queueTabView&) const = default;
};
std::vector<queueTabView> queueTabs(const WorkbenchPart& part);

// The Changes tab's chips: the three sort modes, then untracked and tree.
enum class ChangesChip { SortPath, SortStatus, SortTime, Untracked, Tree };
struct chipView {
  ChangesChip chip;
  std::string label;
  bool on = false;
  bool operator==(const chipView&) const = default;
};
std::vector<chipView> changesChips(const WorkbenchPart& part);
void pressChangesChip(WorkbenchPart& part, ChangesChip chip);

// What the list area of the Changes tab shows.
enum class ChangesBody {
  Rows,         // the rows
  Loading,      // no rows while the first status is awaited or the last failed
  Bare,         // a bare repository: no working tree, with History and Worktrees
  SearchEmpty,  // no path matches the search
  Clean,        // a clean working tree: nothing
  NotRepo,      // the folder is not a Git repository
};
ChangesBody changesBody(const WorkbenchPart& part);

// A group header's whole-group buttons.
struct batchButtonView {
  std::string batch;  // "stage-all", "unstage-all", "discard-unstaged"
  std::string label;
  bool danger = false;
  bool enabled = false;  // no batch runs and the operation exists
  bool busy = false;     // this button's batch runs
  std::string progress;  // "done/total" while this button's batch runs; a press cancels it
  bool operator==(const batchButtonView&) const = default;
};
std::vector<batchButtonView> groupBatchButtons(const WorkbenchPart& part, int group);
// Runs a group button's batch unless a batch runs already; the button of
// the running stage or unstage cancels it.
void runGroupBatch(WorkbenchPart& part, const std::string& batch);

// A file row's tooltip: the path, and "+a −d" on a second line once the
// statistics pass counted lines.
std::string changeRowTooltip(const model::Change& change);
// The file row's secondary-click menu; empty labels are separators.
std::vector<MenuItem> changeRowMenu(WorkbenchPart& part, int row);

// The footer under the queue card's tabs.
enum class FooterIcon { Folder, Branch, Cloud };
struct queueFooterView {
  FooterIcon icon = FooterIcon::Cloud;
  std::string text;
  bool busy = false;     // a spinner before the text
  bool details = false;  // the batch report's Details button
  bool fetch = false;    // the Fetch button (a repository is shown)
  bool operator==(const queueFooterView&) const = default;
};
queueFooterView queueFooter(const WorkbenchPart& part, const base::Time& now);

// What the viewer card shows while the Changes tab is shown and no diff is
// drawn yet.
enum class ViewerBody {
  Loading,     // no file selected while the first status is awaited, or stale and empty
  SelectFile,  // the status lists changes, none selected
  Clean,       // a clean working tree, with History and Fetch
  Conflict,    // the selected file is in conflict
  File,        // a file is selected
  OtherTab,    // a tab whose detail pane comes with its screen
  NotRepo,     // the folder is not a Git repository
};
ViewerBody viewerBody(const WorkbenchPart& part);
// The clean tree's line: "Last commit" and HEAD's first 8 characters, or "—".
std::string cleanTreeHint(const WorkbenchPart& part);

// The Space key on the list: stage or unstage the chosen or selected rows.
void changesKeyStage(WorkbenchPart& part);
// Backspace or Delete on the list: discard them after the confirmation.
void changesKeyDiscard(WorkbenchPart& part);

// The absolute path of a repository path, taken literally: an empty path
// gives none; an absolute path is cleaned; else it is joined to the Git root
// (the root when that is blank).
std::string gitAbsPath(const SessionPart& s, std::string_view path);

}  // namespace larkspire::views

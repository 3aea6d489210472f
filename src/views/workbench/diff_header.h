#pragma once

// What the diff viewer's header shows, decided on the workbench part and the
// session alone so tests need no Qt: the file bar's path and view options, the info bar's counts
// and flags (or the conflict toolbar), the "More actions" menu and the strip of a failed load. The
// widgets (views/workbench/widgets/diff_header.h) only draw these and call the part.

#include <cstdint>
#include <string>
#include <vector>

#include "model/diff.h"
#include "views/framework/menu.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// "{old} → {new}" when the diff moves a file (both paths trimmed, neither
// empty, not equal); else empty.
std::string diffRenameLabel(const model::Diff& diff);
// A submodule diff's old and new commits, abbreviated; empty when the diff
// names neither.
std::string submoduleOIDLabel(const model::Diff& diff);

struct diffFileBarView {
  std::string path;  // the full path, the row's tooltip
  std::string dir;   // the shortened directory and "/"; empty without one
  std::string name;  // the file name
  bool split = false;
  bool wrap = false;
  bool ignoreWS = false;
  bool markdown = false;          // a Markdown path: the rendered-preview switch is shown
  bool markdownRendered = false;  // the preview is shown for this path and side
  bool stashSelection = false;    // unstaged side, chosen rows, not a conflict
  bool operator==(const diffFileBarView&) const = default;
};
diffFileBarView diffFileBar(const WorkbenchPart& part);

struct diffInfoBarView {
  bool conflict = false;  // the selected change is in conflict: the toolbar below
  // any other file
  std::string status;   // the status chip's letter; empty when the change is not listed
  std::string added;    // "+3"
  std::string removed;  // "−1" (U+2212)
  std::string hunks;    // "2 hunks"
  bool crlf = false;
  std::string rename;  // diffRenameLabel
  bool submodule = false;
  std::string submoduleOIDs;
  bool staged = false;  // the "Staged" pill
  // the conflict toolbar
  bool conflictSteps = false;  // two conflicted files or more: previous and next
  bool conflictBoth = true;    // "Use both" can act: the file was not read as binary
  bool operator==(const diffInfoBarView&) const = default;
};
diffInfoBarView diffInfoBar(const WorkbenchPart& part);

// The file bar's stage button: "Stage" (or "Unstage" on the staged side) as
// its accessible label, that and " · Space" as its tooltip; disabled for a
// conflicted file. Pressing it runs WorkbenchPart::stageSelected.
struct diffStageButtonView {
  std::string label;
  std::string tooltip;
  bool enabled = false;
  bool operator==(const diffStageButtonView&) const = default;
};
diffStageButtonView diffStageButton(const WorkbenchPart& part);

// Whether the selected change is a conflict of the current status.
bool selectedChangeConflicted(const WorkbenchPart& part);

// "Copy diff" can copy: the loaded diff is neither binary nor empty.
bool canCopyDiff(const WorkbenchPart& part);
// The "More actions" menu of a file; empty labels are separators.
std::vector<MenuItem> diffMoreActions(WorkbenchPart& part);
// The conflict toolbar's "More actions" menu.
std::vector<MenuItem> conflictMoreActions(WorkbenchPart& part);

// The red strip of a failed load: shown while the last load failed; its
// "Git output" button only with a repository open.
struct diffFailStripView {
  bool shown = false;
  bool gitOutput = false;
  bool operator==(const diffFailStripView&) const = default;
};
diffFailStripView diffFailStrip(const WorkbenchPart& part);

// The find bar, each time it is drawn: shown while open for a file that is
// not a conflict and whose diff is neither binary nor empty; the match list
// is brought up to date and the current match clamped into it.
struct diffFindBarView {
  bool shown = false;
  std::string count;  // "2 / 5", or "No results"
  bool stepEnabled = false;
  bool operator==(const diffFindBarView&) const = default;
};
diffFindBarView diffFindBar(WorkbenchPart& part);

}  // namespace larkspire::views

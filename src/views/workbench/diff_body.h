#pragma once

// The diff viewer's body, Qt-free: which case the body shows, the keys of
// its rows, and the keys that act on the chosen rows.

#include <string>
#include <vector>

#include "views/framework/diff_rows.h"
#include "views/framework/menu.h"

namespace larkspire::views {

struct WorkbenchPart;

// What the body shows for a selected file, first match wins.
enum class DiffBodyCase {
  Preview,    // the Markdown preview is open for this path and side
  Loading,    // the diff is loading
  Conflict,   // the file is in conflict
  Binary,     // the image or binary body
  Submodule,  // a submodule change without hunks
  Rows,       // the row list (and the truncation footer)
  NoDiff,     // nothing to list
};
DiffBodyCase diffBodyCase(const WorkbenchPart& part);

// Stable keys of the rows: the hunk and the line within it, so the cursor and
// scroll survive a collapse toggle or a reload of the same diff.
std::string diffRowKey(const diffRowRef& row);
std::string splitRowKey(const splitRow& row);

// Space on the body: stage or unstage the chosen rows or the cursor row.
void diffKeyStage(WorkbenchPart& part);
// Backspace or Delete: discard them.
void diffKeyDiscard(WorkbenchPart& part);

// The staging entries a changed line's context menu ends with, for the line
// at (hunk, line); none when either is negative. With two or more chosen
// rows each entry acts on the chosen rows instead. Discarding and stashing
// are offered on the unstaged side only, disabled until they are built.
std::vector<MenuItem> diffLineStageMenu(WorkbenchPart& part, int hunk, int line);

// The text of the chosen rows (else the cursor row) of the layout shown, one
// line each, without markers; hunk headers as written. Empty for none.
std::string diffSelectionText(const WorkbenchPart& part);

}  // namespace larkspire::views

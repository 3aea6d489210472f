#pragma once

// The split-commit composer's dialog: the rows of the commit as a virtual
// list with one tick box per new commit, the two message editors, the
// preview of the resulting commits, and after a split at a rebase's edit
// stop the result panel that offers to continue the rebase.

#include <QRect>

namespace larkspire::views {

class DialogStack;
struct SplitPart;

void registerSplitCommitModal(DialogStack& stack, SplitPart& part);

// Where the tick box of commit (0-based) sits in a row of kind 1 or 2 drawn
// in rowRect; an empty rect for a header row.
QRect splitTickRect(const QRect& rowRect, int kind, int commit);

}  // namespace larkspire::views

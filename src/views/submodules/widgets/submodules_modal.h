#pragma once

// The Submodules dialog.

#include <QRect>

#include "model/admin.h"

namespace larkspire::views {

struct SubmodulesPart;

class DialogStack;

// Where a row of the list draws within its inner rect r: the status badge
// shares the path's line, so the commit below has the width up to the row's
// buttons.
struct SubmoduleRowText {
  QRect path;
  QRect commit;
  QRect badge;
};
SubmoduleRowText submoduleRowText(const model::Submodule& s, const QRect& r, bool busy);

// Registers the Submodules dialog (620 wide).
void registerSubmodulesModal(DialogStack& stack, SubmodulesPart& part);

}  // namespace larkspire::views

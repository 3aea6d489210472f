#include "views/app.h"

namespace larkspire::views {

void FrameworkPart::openPalette() {
  paletteOpen = true;
  paletteQuery.clear();
  paletteSelected = 0;
  refresh();
}

void FrameworkPart::openQuickOpen() {  // the quick-open screen fills it in
  seam("openQuickOpen");
}

}  // namespace larkspire::views

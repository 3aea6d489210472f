#include "views/app.h"

namespace larkspire::views {

void App::openPalette() {
  paletteOpen = true;
  paletteQuery.clear();
  paletteSelected = 0;
  refresh();
}

void App::openQuickOpen() {  // the quick-open screen fills it in
  seam("openQuickOpen");
}

}  // namespace larkspire::views

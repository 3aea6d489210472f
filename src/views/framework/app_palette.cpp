#include "views/framework/framework_part.h"

namespace larkspire::views {

void FrameworkPart::openPalette() {
  paletteOpen = true;
  paletteQuery.clear();
  paletteSelected = 0;
  refresh();
}

}  // namespace larkspire::views

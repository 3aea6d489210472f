/*
 * Asks for the palette by publishing an event, opening nothing itself.
 */
#include "views/framework/framework_part.h"
#include "views/framework/window_events.h"

namespace larkspire::views {

void FrameworkPart::openPalette() {
  events.publish(framework::PaletteAsked{});
}

}  // namespace larkspire::views

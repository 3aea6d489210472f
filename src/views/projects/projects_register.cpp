#include "views/app.h"

namespace larkspire::views {

void registerProjects(App& app) {
  // The palette lists the catalogue's commands and entries.
  app.paletteRailCommands = [&app] { return app.projectPaletteCommands(); };
}

}  // namespace larkspire::views

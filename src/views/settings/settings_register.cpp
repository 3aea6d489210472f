#include "views/app.h"

namespace larkspire::views {

void registerSettings(App& app) {
  app.confirmActions.add("clear-notes", [](App& a) { a.clearNotes(); });
  app.confirmActions.add("reset-settings", [](App& a) { a.resetSettings(); });
}

}  // namespace larkspire::views

// The Git tab of the settings window; its page fills this in.

#include "views/ui/settings_pages.h"

namespace larkspire::views {

std::vector<SettingsPart*> gitParts(App&) {
  return {};
}

}  // namespace larkspire::views

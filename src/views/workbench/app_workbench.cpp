// The workbench's checks that the framework and the other features share,
// and the texts of its confirmations.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"

namespace larkspire::views {

bool WorkbenchPart::repoChanged(std::string_view id, const model::RepoChange& change) {
  if (!app().gitRepo || app().gitRepo->ID != id || app().gitOpening) return false;
  app().repoWritten(change);
  return true;
}

}  // namespace larkspire::views

// The workbench's checks that the framework and the other features share,
// and the texts of its confirmations.

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

bool WorkbenchPart::repoChanged(std::string_view id, const model::WatchedRepoChange& seen) {
  if (!session().gitRepo || session().gitRepo->ID != id || session().gitOpening) return false;
  session().repoChangeSeen(seen);
  return true;
}

}  // namespace larkspire::views

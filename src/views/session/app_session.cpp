#include "views/app.h"

namespace larkspire::views {

void SessionPart::repoWritten(const model::RepoChange& change) {
  if (!app().repoReady() || !change.Any()) return;
  if (change.Status()) app().refreshGit();
  repoEvents.publishChanged(change);
}

}  // namespace larkspire::views

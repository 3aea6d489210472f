#include "apperr/error.h"
#include "views/app.h"

namespace larkspire::views {

void SessionPart::repoWritten(const model::RepoChange& change) {
  if (!app().repoReady() || !change.Any()) return;
  if (change.Status()) app().refreshGit();
  repoEvents.publishChanged(change);
}

void SessionPart::repoWrittenAfter(const base::Err& err, const model::RepoChange& change) {
  if (err && apperr::Is(err, apperr::codes::Validation)) return;
  repoWritten(change);
}

}  // namespace larkspire::views

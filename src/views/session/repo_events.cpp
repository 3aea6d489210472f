#include "views/session/repo_events.h"

namespace larkspire::views {

// Subscribers are only added while the window's state is built, never from
// inside a subscriber, so the lists do not change while they are walked.

void RepoEvents::publishShown(const std::string& repoID) const {
  for (const ShownFunc& f : shown_) f(repoID);
}

void RepoEvents::publishClosed() const {
  for (const ClosedFunc& f : closed_) f();
}

void RepoEvents::publishChanged(const model::RepoChange& change) const {
  if (!change.Any()) return;
  for (const ChangedFunc& f : changed_) f(change);
}

}  // namespace larkspire::views

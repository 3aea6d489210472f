#pragma once

// The repository session of a window: the events of its shown repository,
// which the features subscribe to, and the one entry through which a write
// of the program's own is told.

#include "base/error.h"
#include "model/repo_change.h"
#include "views/session/repo_events.h"

namespace larkspire::views {

struct App;

struct SessionPart {
  App& app();
  const App& app() const;

  RepoEvents repoEvents;

  // The shown repository was written to, by the program (a commit, a fetch,
  // a branch switch…) or, as the watcher reports, by anyone: the status is
  // read again when the change can show there, and every feature hears of
  // the change once. Nothing happens while no repository is shown or one
  // opens.
  void repoWritten(const model::RepoChange& change);
  // An operation that may have written change ended, err telling how: a
  // failure may have written part of it, so it is told either way, except
  // for a refusal before Git ran ("validation"), which wrote nothing and
  // whose banner a status read would clear before it was seen.
  void repoWrittenAfter(const base::Err& err, const model::RepoChange& change);
};

}  // namespace larkspire::views

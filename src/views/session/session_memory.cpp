// The session's own fields in the per-repository memory: a capture before
// every switch, a restore on the way back.

#include <utility>

#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {

RepoRecord SessionPart::captureRepoRecord() {
  RepoRecord m;
  m.HasTab = true;
  m.Tab = workbenchTab_;
  m.SelectedPath = gitSelectedPath();
  m.Ready = gitRepo && !gitRepo->Root.empty() && !gitOpening;
  m.Opening = gitOpening;
  m.Repo = gitRepo.value_or(model::Repo{});
  m.Banner = takeErrorBanner();

  m.StatusWait = gitStatusWait;
  m.StatusStale = gitStatusStale;
  m.Status = std::move(gitStatus);

  repoMemory.capture(m);

  // The moved-from containers start the next repository empty.
  gitStatus.reset();
  return m;
}

void SessionPart::restoreRepoRecord(RepoRecord m) {
  gitOpening = m.Opening;
  gitRepo = m.Repo;
  showErrorBanner(std::move(m.Banner));
  if (m.HasTab && isWorkbenchTab(m.Tab)) workbenchTab_ = m.Tab;

  gitStatusWait = m.StatusWait;
  gitStatusStale = m.StatusStale;
  gitStatus = std::move(m.Status);
  selectPath(m.SelectedPath);
  // Every feature's share, the change list's rows last built from the
  // status above.
  repoMemory.restore(m);

  events.publish(session::RecordRestored{m.Tab, m.SelectedPath});
}

}  // namespace larkspire::views

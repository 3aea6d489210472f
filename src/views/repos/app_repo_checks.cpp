// Checks made once per shown repository (Git LFS health, an interrupted batch
// discard) and the two actions on their results. Results are kept only
// while the repository they were started for is still shown.

#include <memory>

#include "locales/catalog_gen.h"
#include "views/health/requests.h"
#include "views/recovery/requests.h"
#include "views/repos/repos_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

// Checks the shown repository for Git LFS health and a pending batch, and acts on what was found.
// Each check stores the repository's ID in its own guard field before its task starts, so further
// calls for that ID start nothing, even after a failure. The checks and the LFS pull compare their
// captured ID with the shown one on completion and drop the outcome if it differs. An empty ID,
// from no repository or one without an ID yet, starts no check.
std::string shownID(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

}  // namespace

void ReposPart::ensureLFSHealth() {
  const std::string id = shownID(session());
  if (!session().services().LFS() || id.empty() || lfsRepoID == id) return;
  // Holds only the latest ID: going from A to B and back to A checks A again, if the check ran for
  // B.
  lfsRepoID = id;
  // These values raise no warning. They replace the previous repository's result at once and
  // remain if the check fails.
  session().lfsUsed = false;
  session().lfsInstalled = true;
  session().lfsPending = 0;
  auto lfs = session().services().LFS();
  auto health = std::make_shared<model::LFSHealth>();
  session().background(
      "git.lfs-health", TaskKind::Normal,
      [lfs, id, health](const base::Context& ctx) -> base::Err {
        auto got = lfs->LFSHealth(ctx, id);
        if (!got) return got.error();
        *health = *got;
        return {};
      },
      [this, id, health](const base::Err& err) {
        if (err || shownID(session()) != id) return;
        session().lfsUsed = health->Used;
        session().lfsInstalled = health->Installed;
        session().lfsPending = health->Pending;
        // The fields are stored in any case, but only LFS in use without being installed asks for
        // a redraw here.
        if (session().lfsUsed && !session().lfsInstalled) session().refresh();
      });
}

void ReposPart::ensurePendingBatch() {
  const std::string id = shownID(session());
  if (!session().services().Discards() || id.empty() || pendingRepoID == id) return;
  pendingRepoID = id;
  // Emptied before the task starts, so the last repository's batch is not offered for this one.
  session().pendingBatch = {};
  auto discards = session().services().Discards();
  auto found = std::make_shared<model::PendingJournal>();
  session().background(
      "git.pending-batch", TaskKind::Normal,
      [discards, id, found](const base::Context&) -> base::Err {
        auto got = discards->PendingBatch(id);
        if (!got) return got.error();
        *found = std::move(*got);
        return {};
      },
      [this, id, found](const base::Err& err) {
        if (err || shownID(session()) != id || !found->Found) return;
        session().pendingBatch = std::move(found->Journal);
        session().refresh();
      });
}

void ReposPart::pullLFS() {
  const std::string id = shownID(session());
  if (id.empty() || session().gitOpening || !session().services().LFS()) return;
  auto lfs = session().services().LFS();
  session().background(
      "git.lfs.pull", TaskKind::Normal,
      [lfs, id](const base::Context& ctx) { return lfs->LFSPull(ctx, id); },
      [this, id](const base::Err& err) {
        // Comes before the error test, so a failed pull of a repository no longer shown is not
        // reported either.
        if (shownID(session()) != id) return;
        if (err) {
          session().reportError(err);
          return;
        }
        session().clearError();
        session().ShowToast(locales::WorkbenchLFSPulled());
        // The guard still holds this ID; unless it is emptied first, ensureLFSHealth returns
        // without checking.
        lfsRepoID.clear();
        ensureLFSHealth();
        session().repoWritten({.index = true, .worktree = true});
        session().requests.ask(health::ReloadDoctor{});
      });
}

void ReposPart::acknowledgePendingBatch() {
  if (session().pendingBatch.ID.empty()) return;
  const std::string id = shownID(session());
  // Cleared before the journal is, so a second call stops at the empty ID. If clearing the journal
  // fails, the error is reported but the batch is not put back.
  session().pendingBatch = {};
  session().requests.ask(recovery::Open{});
  if (!session().services().Discards()) return;
  auto discards = session().services().Discards();
  session().background(
      "git.pending-batch.clear", TaskKind::Normal,
      [discards, id](const base::Context&) { return discards->ClearBatchJournal(id); },
      [this](const base::Err& err) {
        if (err) session().reportError(err);
      });
}

}  // namespace larkspire::views

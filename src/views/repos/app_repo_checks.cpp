// Checks made once per shown repository (Git LFS health, an interrupted batch
// discard) and the two actions on their results. Results are kept only
// while the repository they were started for is still shown.

#include <memory>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

std::string shownID(const App& app) {
  return app.gitRepo ? app.gitRepo->ID : std::string();
}

}  // namespace

void ReposPart::ensureLFSHealth() {
  const std::string id = shownID(app());
  if (!app().services.LFS() || id.empty() || lfsRepoID == id) return;
  lfsRepoID = id;
  app().lfsUsed = false;
  app().lfsInstalled = true;
  app().lfsPending = 0;
  auto lfs = app().services.LFS();
  auto health = std::make_shared<model::LFSHealth>();
  app().background(
      "git.lfs-health", TaskKind::Normal,
      [lfs, id, health](const base::Context& ctx) -> base::Err {
        auto got = lfs->LFSHealth(ctx, id);
        if (!got) return got.error();
        *health = *got;
        return {};
      },
      [this, id, health](const base::Err& err) {
        if (err || shownID(app()) != id) return;
        app().lfsUsed = health->Used;
        app().lfsInstalled = health->Installed;
        app().lfsPending = health->Pending;
        if (app().lfsUsed && !app().lfsInstalled) app().refresh();
      });
}

void ReposPart::ensurePendingBatch() {
  const std::string id = shownID(app());
  if (!app().services.Discards() || id.empty() || pendingRepoID == id) return;
  pendingRepoID = id;
  app().pendingBatch = {};
  auto discards = app().services.Discards();
  auto found = std::make_shared<model::PendingJournal>();
  app().background(
      "git.pending-batch", TaskKind::Normal,
      [discards, id, found](const base::Context&) -> base::Err {
        auto got = discards->PendingBatch(id);
        if (!got) return got.error();
        *found = std::move(*got);
        return {};
      },
      [this, id, found](const base::Err& err) {
        if (err || shownID(app()) != id || !found->Found) return;
        app().pendingBatch = std::move(found->Journal);
        app().refresh();
      });
}

void ReposPart::pullLFS() {
  const std::string id = shownID(app());
  if (id.empty() || app().gitOpening || !app().services.LFS()) return;
  auto lfs = app().services.LFS();
  app().background(
      "git.lfs.pull", TaskKind::Normal,
      [lfs, id](const base::Context& ctx) { return lfs->LFSPull(ctx, id); },
      [this, id](const base::Err& err) {
        if (shownID(app()) != id) return;
        if (err) {
          app().reportError(err);
          return;
        }
        app().clearError();
        app().ShowToast(locales::WorkbenchLFSPulled());
        lfsRepoID.clear();
        ensureLFSHealth();
        app().refreshGit();
        app().commands.run(Command::RepoDoctor);
      });
}

void ReposPart::acknowledgePendingBatch() {
  if (app().pendingBatch.ID.empty()) return;
  const std::string id = shownID(app());
  app().pendingBatch = {};
  app().commands.run(Command::Recovery);
  if (!app().services.Discards()) return;
  auto discards = app().services.Discards();
  app().background(
      "git.pending-batch.clear", TaskKind::Normal,
      [discards, id](const base::Context&) { return discards->ClearBatchJournal(id); },
      [this](const base::Err& err) {
        if (err) app().reportError(err);
      });
}

}  // namespace larkspire::views

// Checks made once per shown repository (Git LFS health, an interrupted batch
// discard) and the two actions on their results. Results are kept only
// while the repository they were started for is still shown.

#include <memory>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

std::string shownID(const App& app) { return app.gitRepo ? app.gitRepo->ID : std::string(); }

}  // namespace

void App::ensureLFSHealth() {
  const std::string id = shownID(*this);
  if (!services.Git || id.empty() || lfsRepoID == id) return;
  lfsRepoID = id;
  lfsUsed = false;
  lfsInstalled = true;
  lfsPending = 0;
  auto git = services.Git;
  auto health = std::make_shared<model::LFSHealth>();
  background(
      "git.lfs-health",
      [git, id, health](const base::Context& ctx) -> base::Err {
        auto got = git->LFSHealth(ctx, id);
        if (!got) return got.error();
        *health = *got;
        return {};
      },
      [this, id, health](const base::Err& err) {
        if (err || shownID(*this) != id) return;
        lfsUsed = health->Used;
        lfsInstalled = health->Installed;
        lfsPending = health->Pending;
        if (lfsUsed && !lfsInstalled) refresh();
      });
}

void App::ensurePendingBatch() {
  const std::string id = shownID(*this);
  if (!services.Git || id.empty() || pendingRepoID == id) return;
  pendingRepoID = id;
  pendingBatch = {};
  auto git = services.Git;
  auto found = std::make_shared<model::PendingJournal>();
  background(
      "git.pending-batch",
      [git, id, found](const base::Context&) -> base::Err {
        auto got = git->PendingBatch(id);
        if (!got) return got.error();
        *found = std::move(*got);
        return {};
      },
      [this, id, found](const base::Err& err) {
        if (err || shownID(*this) != id || !found->Found) return;
        pendingBatch = std::move(found->Journal);
        refresh();
      });
}

void App::pullLFS() {
  const std::string id = shownID(*this);
  if (id.empty() || gitOpening || !services.Git) return;
  auto git = services.Git;
  background(
      "git.lfs.pull", [git, id](const base::Context& ctx) { return git->LFSPull(ctx, id); },
      [this, id](const base::Err& err) {
        if (shownID(*this) != id) return;
        if (err) {
          reportError(err);
          return;
        }
        clearError();
        ShowToast(locales::WorkbenchLFSPulled());
        lfsRepoID.clear();
        ensureLFSHealth();
        refreshGit();
        seam("loadRepoDoctorIfOpen");  // the maintenance panel fills it in
      });
}

void App::acknowledgePendingBatch() {
  if (pendingBatch.ID.empty()) return;
  const std::string id = shownID(*this);
  pendingBatch = {};
  openRecovery();
  if (!services.Git) return;
  auto git = services.Git;
  background(
      "git.pending-batch.clear", [git, id](const base::Context&) { return git->ClearBatchJournal(id); },
      [this](const base::Err& err) {
        if (err) reportError(err);
      });
}

}  // namespace larkspire::views

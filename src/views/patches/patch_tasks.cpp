/*
 * Gives the patch actions their repository check, file dialogs and background runs. An action gets
 * the id, asks for a file if it needs one, and starts a task whose completion compares that id
 * with the repository shown by then.
 */
#include "views/patches/patch_tasks.h"

#include <memory>
#include <utility>

#include "views/patches/patches_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

std::string patchRepoID(const SessionPart& app) {
  if (!app.services().Patches() || !app.gitRepo || app.RepoRoot().empty()) return {};
  return app.gitRepo->ID;
}

std::string patchAskFile(SessionPart& app, bool save, std::string_view title, std::string_view name,
                         const std::vector<std::string>& exts) {
  if (!app.host()) return {};
  base::Result<std::string> chosen =
      save ? app.host()->SaveFile(title, name, exts) : app.host()->PickFile(title, exts);
  if (!chosen) {
    app.reportError(chosen.error());
    app.refresh();
    return {};
  }
  return *chosen;
}

void patchTask(SessionPart& app, std::string name, std::string repoID,
               std::function<base::Err(const base::Context&, service::PatchesAPI&)> work,
               std::function<void(SessionPart&, const base::Err&)> done) {
  // The work dereferences this without a check, so an action first needs a non-empty patchRepoID,
  // which it cannot get while the service is missing.
  auto git = app.services().Patches();
  app.background(
      std::move(name), TaskKind::Normal,
      [git, work = std::move(work)](const base::Context& ctx) { return work(ctx, *git); },
      [&app, repoID = std::move(repoID), done = std::move(done)](const base::Err& err) {
        // A result for a repository no longer shown says nothing.
        if (!app.gitRepo || app.gitRepo->ID != repoID) return;
        done(app, err);
        // Done once here, so the done functions need no refresh of their own.
        app.refresh();
      });
}

}  // namespace larkspire::views

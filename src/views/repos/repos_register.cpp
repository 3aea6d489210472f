#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

void registerRepos(App& app) {
  // The palette: opening a folder and the recent repositories.
  app.paletteSources.add(100, [&app](PaletteTable& t) {
    t.add(
        paletteGroup::Repository, locales::WorkbenchOpenRepo(), PaletteIcon::Folder,
        [&app] { app.openRepoDialog(); }, paletteKeys({"⌘", "O"}));
  });
  app.paletteSources.add(130, [&app](PaletteTable& t) {
    const size_t recent = std::min<size_t>(app.gitRecent.size(), 8);
    for (size_t i = 0; i < recent; ++i) {
      const model::RecentRepo& r = app.gitRecent[i];
      const std::string_view name = base::TrimSpace(r.Name);
      const std::string path = r.Path;
      t.add(
          paletteGroup::Repository,
          locales::WorkbenchOpenRecentRepo(name.empty() ? path : std::string(name)),
          PaletteIcon::Clock, [&app, path] { app.openRepo(path); }, path);
    }
  });
  // The banner: a folder that is not a repository offers another.
  app.bannerRows.add(90, {BannerAction::ChooseOtherFolder, &locales::WorkbenchChooseOtherFolder,
                          [&app] { return app.errorCode == "git_not_repo"; },
                          [&app] {
                            app.clearError();
                            app.openRepoDialog();
                          }});
  app.commands.add(Command::OpenRepository,
                   [&app](const CommandArgs& args) { app.openRepo(args.target); });
  app.commands.add(Command::ForgetRecent,
                   [&app](const CommandArgs& args) { app.forgetRecent(args.target); });
  app.commands.add(Command::PullLFS, [&app](const CommandArgs&) { app.pullLFS(); });
  app.commands.add(Command::AcknowledgeBatch,
                   [&app](const CommandArgs&) { app.acknowledgePendingBatch(); });
  app.commands.add(Command::ChooseRepository, [&app](const CommandArgs&) { app.openRepoDialog(); });
  app.commands.add(Command::CloseRepository, [&app](const CommandArgs&) {
    if (app.gitRepo) app.cancelGitOpen(app.gitRepo->Root);
    app.resetRepoSession();
  });
  app.commands.add(Command::RepoChecks, [&app](const CommandArgs&) {
    app.ensureLFSHealth();
    app.ensurePendingBatch();
  });
  app.repoEvents.onClosed([&app] {
    // a confirmation and its subjects belong to the repository it was asked in
    app.confirmOpen = false;
    app.confirmKind.clear();
    static_cast<ConfirmState&>(app) = ConfirmState{};
    // once-per-repository checks, re-armed for the next repository
    app.pendingBatch = {};
    app.pendingRepoID.clear();
    app.lfsUsed = false;
    app.lfsInstalled = true;
    app.lfsPending = 0;
    app.lfsRepoID.clear();
  });

  // Its own close (×, Escape, the backdrop) is not a dismissal: the
  // dialog comes back at the next start.
  app.dialogTable.add(
      DialogID::Onboarding, 90, [](const App& a) { return a.onboardingOpen; },
      [](App& a) { a.onboardingOpen = false; });
}

}  // namespace larkspire::views

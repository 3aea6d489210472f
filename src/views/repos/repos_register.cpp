#include "views/app.h"

namespace larkspire::views {

void registerRepos(App& app) {
  app.commands.add(Command::OpenRepository,
                   [&app](const CommandArgs& args) { app.openRepo(args.target); });
  app.commands.add(Command::ForgetRecent,
                   [&app](const CommandArgs& args) { app.forgetRecent(args.target); });
  app.commands.add(Command::PullLFS, [&app](const CommandArgs&) { app.pullLFS(); });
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

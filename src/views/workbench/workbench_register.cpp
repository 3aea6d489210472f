#include "views/app.h"

namespace larkspire::views {

void registerWorkbench(App& app) {
  // the repository's identity and the commit bar's caches are asked afresh
  app.repoEvents.onClosed([&app] {
    app.gitIdentityLoaded = false;
    app.gitIdentityName.clear();
    app.gitIdentityEmail.clear();
    app.gitRecentMessages.clear();
    app.gitRecentMessageRepo.clear();
    app.commitTemplateRepo.clear();
  });
  app.confirmActions.add("skip-hooks", [](App& a) {
    // A fresh hook failure must show a fresh banner.
    a.clearError();
    a.commitWithOptions(true);
  });
  app.confirmActions.add("commit-lfs", [](App& a) { a.commitConfirmed(); });
  app.commands.add(Command::LockRecovery, [&app](const CommandArgs&) { app.openLockRecovery(); });
  app.confirmActions.add("clear-git-locks", [](App& a) { a.clearGitLocks(); });

  // discarding and its undo
  app.commands.add(Command::DiscardSelected,
                   [&app](const CommandArgs&) { app.discardSelectedChanges(); });
  app.commands.add(Command::DiscardFile, [&app](const CommandArgs& a) {
    if (!app.rejectIfBare()) app.requestDiscard(a.target);
  });
  app.commands.add(Command::DiscardUnstaged,
                   [&app](const CommandArgs&) { app.requestDiscardUnstaged(); });
  app.commands.add(Command::DiscardDiffSelection,
                   [&app](const CommandArgs&) { app.discardDiffSelection(); });
  app.commands.add(Command::RestoreLastSnapshot,
                   [&app](const CommandArgs&) { app.restoreLastSnapshot(); });
  app.confirmActions.add("discard", [](App& a) {
    if (a.confirmDiscardPaths.size() < 2) {
      a.discardFiles({a.confirmDiscard});
    } else {
      a.discardFiles(a.confirmDiscardPaths);
    }
  });
  app.confirmActions.add("discard-unstaged",
                         [](App& a) { a.discardUnstagedChanges(a.confirmDiscardPaths); });

  // restoring files from stashes and commits
  app.confirmActions.add("restore-stash-file", [](App& a) { a.restoreStashFile(); });
  app.confirmActions.add("restore-stash-files", [](App& a) {
    a.restoreStashFiles(a.confirmStash, a.confirmDiscardPaths);
  });
  app.confirmActions.add("restore-commit-file", [](App& a) { a.restoreCommitFile(); });

  // the partial stash
  app.commands.add(Command::StashSelectedHunks,
                   [&app](const CommandArgs&) { app.stashSelectedHunks(); });
  app.confirmActions.add("stash-selection", [](App& a) { a.runStashSelection(); });
}

}  // namespace larkspire::views

#include "views/app.h"

namespace larkspire::views {

void registerStashes(App& app) {
  // the list, which follows the stashes; its filter belongs to the
  // repository left, whose memory keeps it for the way back
  app.commands.add(Command::ReloadStashes, [&app](const CommandArgs&) { app.reloadStashes(); });
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.stashes) app.reloadStashes();
  });
  app.repoEvents.onClosed([&app] { app.gitStashSearch.clear(); });

  // the operations
  app.commands.add(Command::StashFile,
                   [&app](const CommandArgs& a) { app.createStashPath(a.target); });
  app.confirmActions.add("drop-stash", [](App& a) { a.dropStash(a.confirmStash); });
  app.confirmActions.add("drop-stashes", [](App& a) { a.dropStashes(a.confirmDiscardPaths); });

  // the detail
  app.confirmActions.add("stash-branch", [](App& a) { a.createStashBranch(); });
  app.confirmActions.add("restore-stash-hunks", [](App& a) { a.runRestoreStashHunks(); });
}

}  // namespace larkspire::views

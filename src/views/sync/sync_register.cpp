#include "views/app.h"

namespace larkspire::views {

void registerSync(App& app) {
  // the pull-from modal; a busy pull's result is dropped
  app.repoEvents.onClosed([&app] { app.resetSync(); });
  app.commands.add(Command::Fetch, [&app](const CommandArgs& a) {
    if (a.target.empty()) {
      app.syncFetch();
    } else {
      app.syncFetchRemote(a.target);
    }
  });
  app.commands.add(Command::Pull, [&app](const CommandArgs&) { app.syncPull(); });
  app.commands.add(Command::FetchTags, [&app](const CommandArgs& a) { app.fetchTags(a.target); });
  app.commands.add(Command::PruneRemote,
                   [&app](const CommandArgs& a) { app.pruneRemoteNamed(a.target); });
  app.commands.add(Command::OpenPullFrom, [&app](const CommandArgs&) { app.openPullFrom(); });
  app.commands.add(Command::AutoFetch, [&app](const CommandArgs&) { app.maybeAutoFetch(); });
  app.commands.add(Command::ArmAutoFetchWake,
                   [&app](const CommandArgs&) { app.startAutoFetchWake(); });

  // The pull-from modal: closed, its fields stay for the next open.
  app.dialogTable.add(
      DialogID::PullFrom, 210, [](const App& a) { return a.pullFromOpen; },
      [](App& a) { a.closePullFrom(); });
}

}  // namespace larkspire::views

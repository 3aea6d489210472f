#include "views/app.h"

namespace larkspire::views {

void registerSplit(App& app) {
  // a split still running drops its result
  app.repoEvents.onClosed([&app] { app.closeSplitCommit(); });
  app.commands.add(Command::SplitCommit,
                   [&app](const CommandArgs& args) { app.requestSplitCommit(args.target); });

  // The split composer: its frame only hides it; its ticks and messages
  // stay until it is opened again or cancelled.
  app.dialogTable.add(
      DialogID::SplitCommit, 270, [](const App& a) { return a.splitOpen; },
      [](App& a) { a.splitOpen = false; });
}

}  // namespace larkspire::views

#include "views/app.h"

namespace larkspire::views {

void registerPush(App& app) {
  // the push-as and preflight dialogs
  app.repoEvents.onClosed([&app] { app.resetPush(); });
  app.commands.add(Command::Push, [&app](const CommandArgs&) { app.runPush({}); });
  app.commands.add(Command::OpenPushAs, [&app](const CommandArgs&) { app.openPushAs(); });
  app.confirmActions.add("push-upstream", [](App& a) {
    model::SyncRequest req;
    req.SetUpstream = true;
    a.runPush(std::move(req));
  });
  app.confirmActions.add("force-push", [](App& a) { a.syncForcePush(); });
  app.confirmActions.add("push-tracked", [](App& a) { a.pushTracked(); });
}

}  // namespace larkspire::views

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"push-upstream", C::Cloud, false,
                       [](const App&) { return L::WorkbenchSetUpstreamTitle(); },
                       [](const App& a) { return L::WorkbenchSetUpstreamMessage(a.branchLabel()); },
                       nullptr, [](const App&) { return L::WorkbenchSetUpstreamAction(); }});
  app.confirmRows.add({"force-push", C::Warning, true,
                       [](const App&) { return L::WorkbenchForcePushTitle(); },
                       [](const App& a) { return L::WorkbenchForcePushMessage(a.branchLabel()); },
                       nullptr, [](const App&) { return L::WorkbenchForcePushAction(); }});
  app.confirmRows.add(
      {"push-tracked", C::Cloud, false,
       [](const App& a) { return L::WorkbenchPushTrackedTitle(a.trackedUpstream()); },
       [](const App& a) {
         return L::WorkbenchPushTrackedMessage(a.branchLabel(), a.trackedUpstream());
       },
       nullptr, [](const App&) { return L::WorkbenchPush(); }});
}

}  // namespace

void registerPush(App& app) {
  // the push-as and preflight dialogs
  app.repoEvents.onClosed([&app] { app.resetPush(); });
  app.commands.add(Command::Push, [&app](const CommandArgs&) { app.runPush({}); });
  app.commands.add(Command::OpenPushAs, [&app](const CommandArgs&) { app.openPushAs(); });
  app.commands.add(Command::PushToRemote,
                   [&app](const CommandArgs& a) { app.pushToRemote(a.target); });
  app.commands.add(Command::PushTags, [&app](const CommandArgs& args) {
    if (!app.gitRepo || args.target.empty()) return;
    model::SyncRequest req;
    req.RepoID = app.gitRepo->ID;
    req.Remote = args.target;
    model::PushTarget target;
    target.Kind =
        args.option.empty() ? model::push_target_kind::Tags : model::push_target_kind::Tag;
    target.Remote = args.target;
    target.Tag = args.option;
    app.startPushPreflightTarget(std::move(req), std::move(target));
  });
  addConfirmRows(app);
  app.confirmActions.add("push-upstream", [](App& a) {
    model::SyncRequest req;
    req.SetUpstream = true;
    a.runPush(std::move(req));
  });
  app.confirmActions.add("force-push", [](App& a) { a.syncForcePush(); });
  app.confirmActions.add("push-tracked", [](App& a) { a.pushTracked(); });

  // The push dialogs: the preflight's own close keeps its plan.
  app.dialogTable.add(
      DialogID::PushAs, 180, [](const App& a) { return a.pushAsOpen; },
      [](App& a) { a.closePushAs(); });
  app.dialogTable.add(
      DialogID::PushPreflight, 190, [](const App& a) { return a.pushPreflightOpen; },
      [](App& a) { a.closePushPreflight(); });
}

}  // namespace larkspire::views

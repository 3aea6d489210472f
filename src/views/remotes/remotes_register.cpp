#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"delete-remote", C::Trash, true, [](const App&) { return L::WorkbenchDeleteRemoteTitle(); },
       [](const App& a) { return L::WorkbenchDeleteRemoteMessage(a.confirmRemote); },
       [](const App& a) {
         // Only a branch tracking this very remote ("origin/", not "origin2/").
         std::string upstream = confirmUpstream(a);
         if (!a.confirmRemote.empty() && upstream.starts_with(a.confirmRemote + "/")) {
           return L::WorkbenchDeleteRemoteUpstreamNote(upstream);
         }
         return std::string();
       },
       [](const App&) { return L::WorkbenchDeleteRemote(); }});
}

}  // namespace

void registerRemotes(App& app) {
  // the remotes and rename dialogs; the clone and create dialogs stay
  app.repoEvents.onClosed([&app] { app.resetRemotes(); });
  addConfirmRows(app);
  app.confirmActions.add("delete-remote", [](App& a) { a.deleteRemote(a.confirmRemote); });

  app.dialogTable.add(
      DialogID::Remotes, 320, [](const App& a) { return a.remotesOpen; },
      [](App& a) { a.closeRemotes(); });
  app.dialogTable.add(
      DialogID::RemoteRename, 330, [](const App& a) { return a.remoteRenameOpen; },
      [](App& a) { a.cancelRemoteRename(); });
}

}  // namespace larkspire::views

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add(
      {"lfs-unlock", C::Warning, false, [](const App&) { return L::WorkbenchLFSUnlockTitle(); },
       [](const App& a) { return L::WorkbenchLFSUnlockMessage(a.confirmLFSLock.Path); }, nullptr,
       [](const App&) { return L::WorkbenchLFSUnlock(); }});
  app.confirmRows.add({"lfs-unlock-force", C::Warning, true,
                       [](const App&) { return L::WorkbenchLFSForceUnlockTitle(); },
                       [](const App& a) {
                         std::string owner(base::TrimSpace(a.confirmLFSLock.Owner));
                         if (owner.empty()) {
                           return L::WorkbenchLFSForceUnlockUnknownOwner(a.confirmLFSLock.Path);
                         }
                         return L::WorkbenchLFSForceUnlockMessage(a.confirmLFSLock.Path, owner);
                       },
                       [](const App& a) { return a.confirmLFSLock.Path; },
                       [](const App&) { return L::WorkbenchLFSForceUnlock(); }});
}

}  // namespace

void registerLFS(App& app) {
  // a running locks load is cancelled
  app.repoEvents.onClosed([&app] { app.resetLFSPanel(); });
  app.commands.add(Command::LFSPatterns, [&app](const CommandArgs&) { app.openLFSPatterns(); });
  app.commands.add(Command::LFSLocks, [&app](const CommandArgs&) { app.openLFSLocks(); });
  addConfirmRows(app);
  app.confirmActions.add("lfs-unlock", [](App& a) { a.unlockLFSLock(a.confirmLFSLock, false); });
  app.confirmActions.add("lfs-unlock-force",
                         [](App& a) { a.unlockLFSLock(a.confirmLFSLock, true); });

  // The LFS panel's frame hides it without cancelling a locks load.
  app.dialogTable.add(
      DialogID::LFSPanel, 440, [](const App& a) { return a.lfsPanelOpen; },
      [](App& a) { a.lfsPanelOpen = false; });
}

}  // namespace larkspire::views

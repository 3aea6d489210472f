#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/lfs/confirms.h"
#include "views/lfs/lfs_part.h"
#include "views/lfs/requests.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(LFSPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<lfs::ConfirmLFSUnlock>(
      {C::Warning, false, []() { return L::WorkbenchLFSUnlockTitle(); },
       [&part]() { return L::WorkbenchLFSUnlockMessage(part.confirmLFSLock.Path); }, nullptr,
       []() { return L::WorkbenchLFSUnlock(); }});
  s.confirmRows.add<lfs::ConfirmLFSUnlockForce>(
      {C::Warning, true, []() { return L::WorkbenchLFSForceUnlockTitle(); },
       [&part]() {
         std::string owner(base::TrimSpace(part.confirmLFSLock.Owner));
         if (owner.empty()) {
           return L::WorkbenchLFSForceUnlockUnknownOwner(part.confirmLFSLock.Path);
         }
         return L::WorkbenchLFSForceUnlockMessage(part.confirmLFSLock.Path, owner);
       },
       [&part]() { return part.confirmLFSLock.Path; },
       []() { return L::WorkbenchLFSForceUnlock(); }});
}

}  // namespace

void registerLFS(LFSPart& part) {
  SessionPart& s = part.session();
  // Pulling LFS objects, offered where the repository uses LFS.
  s.paletteSources.add(840, [&s](PaletteTable& t) {
    if (!repoOpen(s) || !s.lfsUsed) return;
    t.add(paletteGroup::Git, locales::WorkbenchPullLFS(), PaletteIcon::Download,
          [&s] { s.requests.ask(repos::PullLFS{}); });
  });
  s.paletteSources.add(340, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchLFSPatterns(), PaletteIcon::Layers,
          [&s] { s.requests.ask(lfs::OpenPatterns{}); });
    t.add(paletteGroup::Git, locales::WorkbenchLFSLocks(), PaletteIcon::Layers,
          [&s] { s.requests.ask(lfs::OpenLocks{}); });
  });
  // a running locks load is cancelled
  s.repoEvents.onClosed([&part] { part.resetLFSPanel(); });
  s.requests.handle<lfs::OpenPatterns>(
      [&part](const lfs::OpenPatterns&) { part.openLFSPatterns(); });
  s.requests.handle<lfs::OpenLocks>([&part](const lfs::OpenLocks&) { part.openLFSLocks(); });
  addConfirmRows(part, s);
  s.confirmActions.add<lfs::ConfirmLFSUnlock>(
      [&part](const lfs::ConfirmLFSUnlock&) { part.unlockLFSLock(part.confirmLFSLock, false); });
  s.confirmActions.add<lfs::ConfirmLFSUnlockForce>([&part](const lfs::ConfirmLFSUnlockForce&) {
    part.unlockLFSLock(part.confirmLFSLock, true);
  });

  // The LFS panel's frame hides it without cancelling a locks load.
  s.dialogTable.add(
      kLFSPanelDialog, 440, [&part]() { return part.lfsPanelOpen; },
      [&part]() { part.lfsPanelOpen = false; });
}

}  // namespace larkspire::views

/*
 * Connects the LFS panel to the session: palette entries ask requests, the request handlers open
 * the panel, and an accepted confirmation calls unlockLFSLock. Closing a repository resets the
 * panel. The callbacks hold references to the part and the session, so both must outlive these
 * registrations.
 */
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
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  // Looks the lock up at each call, because no confirmation is open at registration. The pointer
  // is not tested, so the row's texts may be asked for only while this kind is being confirmed.
  auto unlock = [&s]() -> const model::LFSLock& {
    return s.confirming<lfs::ConfirmLFSUnlock>()->lock;
  };
  auto force = [&s]() -> const model::LFSLock& {
    return s.confirming<lfs::ConfirmLFSUnlockForce>()->lock;
  };
  s.confirmRows.add<lfs::ConfirmLFSUnlock>(
      {C::Warning, false, []() { return L::WorkbenchLFSUnlockTitle(); },
       [unlock]() { return L::WorkbenchLFSUnlockMessage(unlock().Path); }, nullptr,
       []() { return L::WorkbenchLFSUnlock(); }});
  s.confirmRows.add<lfs::ConfirmLFSUnlockForce>(
      {C::Warning, true, []() { return L::WorkbenchLFSForceUnlockTitle(); },
       [force]() {
         std::string owner(base::TrimSpace(force().Owner));
         // A blank owner gets its own message, so the sentence has no gap where the name would
         // stand.
         if (owner.empty()) return L::WorkbenchLFSForceUnlockUnknownOwner(force().Path);
         return L::WorkbenchLFSForceUnlockMessage(force().Path, owner);
       },
       [force]() { return force().Path; }, []() { return L::WorkbenchLFSForceUnlock(); }});
}

}  // namespace

void registerLFS(LFSPart& part) {
  SessionPart& s = part.session();
  // Pulling LFS objects, offered where the repository uses LFS.
  s.paletteSources.add(840, [&s](PaletteTable& t) {
    // Tested inside the source rather than at registration, so the entry follows the repository
    // that is open when the source runs.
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
  addConfirmRows(s);
  // The kind alone decides force: one's own lock is released without it, another's with it.
  s.confirmActions.add<lfs::ConfirmLFSUnlock>(
      [&part](const lfs::ConfirmLFSUnlock& c) { part.unlockLFSLock(c.lock, false); });
  s.confirmActions.add<lfs::ConfirmLFSUnlockForce>(
      [&part](const lfs::ConfirmLFSUnlockForce& c) { part.unlockLFSLock(c.lock, true); });

  // The LFS panel's frame hides it without cancelling a locks load.
  s.dialogTable.add(
      kLFSPanelDialog, 440, [&part]() { return part.lfsPanelOpen; },
      [&part]() { part.lfsPanelOpen = false; });
}

}  // namespace larkspire::views

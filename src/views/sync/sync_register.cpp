#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/sync/sync_part.h"

namespace larkspire::views {

void registerSync(SyncPart& sync) {
  SessionPart& s = sync.session();
  // The banner: a rejected or diverged push offers a pull; a network failure
  // a fetch.
  s.bannerRows.add(
      10, {kPullAction, &locales::WorkbenchPull, [&s] { return s.pushRejected || s.divergedBlock; },
           [&s] {
             s.clearError();
             s.commands.run(Command::Pull);
           }});
  s.bannerRows.add(180, {kFetchAction, &locales::WorkbenchFetch,
                         [&s] { return repoOpen(s) && s.errorCode == "git_network"; },
                         [&s] {
                           s.clearError();
                           s.commands.run(Command::Fetch);
                         }});
  s.paletteSources.add(220, [&sync, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchFetch(), PaletteIcon::Download,
          [&sync] { sync.syncFetchRemote(""); });
    t.add(paletteGroup::Git, locales::WorkbenchFetchTags(), PaletteIcon::Tag,
          [&sync] { sync.fetchTags(""); });
    auto& pull = t.add(paletteGroup::Git, locales::WorkbenchPull(), PaletteIcon::Download,
                       [&sync] { sync.syncPull(); });
    if (!s.gitStatus || base::TrimSpace(s.gitStatus->Upstream).empty()) {
      PaletteTable::refuse(pull, locales::WorkbenchNoUpstream());
    }
    auto& from = t.add(paletteGroup::Git, locales::WorkbenchPullFrom(), PaletteIcon::Download,
                       [&sync] { sync.openPullFrom(); });
    if (s.gitRemotes.empty()) PaletteTable::refuse(from, locales::WorkbenchNoRemotes());
  });
  // the pull-from modal; a busy pull's result is dropped
  s.repoEvents.onClosed([&sync] { sync.resetSync(); });
  s.commands.add(Command::Fetch, [&sync](const CommandArgs& a) {
    if (a.target.empty()) {
      sync.syncFetch();
    } else {
      sync.syncFetchRemote(a.target);
    }
  });
  s.commands.add(Command::Pull, [&sync](const CommandArgs&) { sync.syncPull(); });
  s.commands.add(Command::FetchTags, [&sync](const CommandArgs& a) { sync.fetchTags(a.target); });
  s.commands.add(Command::PruneRemote,
                 [&sync](const CommandArgs& a) { sync.pruneRemoteNamed(a.target); });
  s.commands.add(Command::OpenPullFrom, [&sync](const CommandArgs&) { sync.openPullFrom(); });
  s.commands.add(Command::AutoFetch, [&sync](const CommandArgs&) { sync.maybeAutoFetch(); });
  s.commands.add(Command::ArmAutoFetchWake,
                 [&sync](const CommandArgs&) { sync.startAutoFetchWake(); });
  // A wake armed for the old interval would fetch late.
  s.commands.add(Command::ReplanAutoFetch, [&sync](const CommandArgs&) {
    sync.autoFetchWakeArmed = false;
    sync.armAutoFetchWake();
  });

  // The pull-from modal: closed, its fields stay for the next open.
  s.dialogTable.add(
      kPullFromDialog, 210, [&sync]() { return sync.pullFromOpen; },
      [&sync]() { sync.closePullFrom(); });
}

}  // namespace larkspire::views

#include "base/strings.h"
#include "base/time.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/sync/requests.h"
#include "views/sync/sync_part.h"

namespace larkspire::views {

namespace {

// When the repository was last fetched and became current: its status line
// and its automatic fetch read them, so they go and come back with it.
struct FetchTimes {
  base::Time lastFetchAt;
  base::Time lastSyncAt;
  base::Time repoOpenedAt;
};

}  // namespace

void registerSync(SyncPart& sync) {
  SessionPart& s = sync.session();
  s.repoMemory.add<FetchTimes>(
      [&s] {
        FetchTimes m{s.lastFetchAt, s.lastSyncAt, s.repoOpenedAt};
        s.lastFetchAt = {};
        s.lastSyncAt = {};
        s.repoOpenedAt = {};
        return m;
      },
      [&s](FetchTimes m) {
        s.lastFetchAt = m.lastFetchAt;
        s.lastSyncAt = m.lastSyncAt;
        s.repoOpenedAt = m.repoOpenedAt;
      });
  // The banner: a rejected or diverged push offers a pull; a network failure
  // a fetch.
  s.bannerRows.add(10,
                   {kPullAction, &locales::WorkbenchPull,
                    [&s] { return s.errorBanner().PushRejected || s.errorBanner().DivergedBlock; },
                    [&s] {
                      s.clearError();
                      s.requests.ask(sync::Pull{});
                    }});
  s.bannerRows.add(180, {kFetchAction, &locales::WorkbenchFetch,
                         [&s] { return repoOpen(s) && s.errorCode() == "git_network"; },
                         [&s] {
                           s.clearError();
                           s.requests.ask(sync::Fetch{});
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
  s.requests.handle<sync::Fetch>([&sync](const sync::Fetch& r) {
    if (r.remote.empty()) {
      sync.syncFetch();
    } else {
      sync.syncFetchRemote(r.remote);
    }
  });
  s.requests.handle<sync::Pull>([&sync](const sync::Pull&) { sync.syncPull(); });
  s.requests.handle<sync::FetchTags>(
      [&sync](const sync::FetchTags& r) { sync.fetchTags(r.remote); });
  s.requests.handle<sync::PruneRemote>(
      [&sync](const sync::PruneRemote& r) { sync.pruneRemoteNamed(r.remote); });
  s.requests.handle<sync::OpenPullFrom>(
      [&sync](const sync::OpenPullFrom&) { sync.openPullFrom(); });
  s.requests.handle<sync::AutoFetch>([&sync](const sync::AutoFetch&) { sync.maybeAutoFetch(); });
  s.requests.handle<sync::ArmAutoFetchWake>(
      [&sync](const sync::ArmAutoFetchWake&) { sync.startAutoFetchWake(); });
  // A wake armed for the old interval would fetch late.
  s.requests.handle<sync::ReplanAutoFetch>([&sync](const sync::ReplanAutoFetch&) {
    sync.autoFetchWakeArmed = false;
    sync.armAutoFetchWake();
  });

  // The pull-from modal: closed, its fields stay for the next open.
  s.dialogTable.add(
      kPullFromDialog, 210, [&sync]() { return sync.pullFromOpen; },
      [&sync]() { sync.closePullFrom(); });
}

}  // namespace larkspire::views

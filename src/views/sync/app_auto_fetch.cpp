// The automatic fetch: no timer of its own. Every frame asks whether a fetch
// is due; when it is not, a wake task sleeping at most 30 s makes sure that
// another frame comes. A repository without remotes plans no wake (the
// remotes' reload redraws, and that frame plans one), and a failed or
// cancelled automatic fetch is tried again only after the whole interval.

#include <algorithm>

#include "views/app.h"

namespace larkspire::views {

std::chrono::milliseconds autoFetchDelay(std::chrono::milliseconds interval, base::Time base,
                                         base::Time now) {
  using std::chrono::milliseconds;
  if (base.IsZero()) return interval;
  const milliseconds left = interval - std::chrono::duration_cast<milliseconds>(now.Sub(base));
  return left.count() > 0 ? left : milliseconds(1000);
}

namespace {

// The moment the interval runs from: the last successful fetch, else the
// moment the repository became current; a later failed automatic fetch
// moves it on.
base::Time autoFetchBase(const App& app) {
  base::Time base = app.lastFetchAt.IsZero() ? app.repoOpenedAt : app.lastFetchAt;
  if (!app.autoFetchFailedAt.IsZero() && (base.IsZero() || app.autoFetchFailedAt > base)) {
    base = app.autoFetchFailedAt;
  }
  return base;
}

}  // namespace

std::chrono::milliseconds SyncPart::autoFetchInterval() const {
  int64_t minutes = app().gitAutoFetchMinutes;
  if (minutes <= 0) minutes = app().settings.Git.AutoFetchMinutes;
  if (minutes <= 0) return std::chrono::milliseconds(0);
  return std::chrono::minutes(minutes);
}

void SyncPart::maybeAutoFetch() {
  const auto interval = autoFetchInterval();
  if (interval.count() <= 0 || !app().gitRepo || app().gitOpening || autoFetchInflight) return;
  // Without a remote there is nothing to fetch and no wake to plan.
  if (app().gitRemotes.empty()) return;
  const base::Time now = syncNow();
  if (app().lastFetchAt.IsZero() && app().repoOpenedAt.IsZero()) app().repoOpenedAt = now;
  if (now.Sub(autoFetchBase(app())) >= interval) {
    autoFetchInflight = true;
    startFetch({}, true);
    return;
  }
  startAutoFetchWake();
}

void SyncPart::startAutoFetchWake() {
  const auto interval = autoFetchInterval();
  if (interval.count() <= 0 || !app().gitRepo || app().autoFetchWakeArmed || !app().host) return;
  if (app().gitRemotes.empty()) return;
  const auto delay = std::min<std::chrono::milliseconds>(
      autoFetchDelay(interval, autoFetchBase(app()), syncNow()), kAutoFetchMaxWake);
  app().autoFetchWakeArmed = true;
  // Straight through the host: the wake is no busy work and draws nothing
  // when it starts.
  app().host->Background(
      "git.autofetch.wake",
      [wait = syncWait, delay](const base::Context& ctx) -> base::Err {
        if (wait(ctx, delay)) return ctx.Err() ? ctx.Err() : base::Canceled;
        return nullptr;
      },
      [this](const base::Err& err) {
        app().autoFetchWakeArmed = false;
        if (!err) app().refresh();
      });
}

}  // namespace larkspire::views

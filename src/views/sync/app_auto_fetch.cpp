// The automatic fetch: no timer of its own. Every frame asks whether a fetch
// is due; when it is not, a wake task sleeping at most 30 s makes sure that
// another frame comes. A repository without remotes plans no wake (the
// remotes' reload redraws, and that frame plans one), and a failed or
// cancelled automatic fetch is tried again only after the whole interval.

#include <algorithm>

#include "views/session/session_part.h"
#include "views/sync/requests.h"
#include "views/sync/sync_part.h"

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
base::Time autoFetchBase(const SessionPart& s, base::Time failedAt) {
  base::Time base = s.lastFetchAt.IsZero() ? s.repoOpenedAt : s.lastFetchAt;
  if (!failedAt.IsZero() && (base.IsZero() || failedAt > base)) base = failedAt;
  return base;
}

}  // namespace

std::chrono::milliseconds SyncPart::autoFetchInterval() const {
  int64_t minutes = gitAutoFetchMinutes;
  if (minutes <= 0) minutes = session().settings().Git.AutoFetchMinutes;
  if (minutes <= 0) return std::chrono::milliseconds(0);
  return std::chrono::minutes(minutes);
}

void SyncPart::maybeAutoFetch() {
  SessionPart& s = session();
  const auto interval = autoFetchInterval();
  if (interval.count() <= 0 || !s.gitRepo || s.gitOpening || autoFetchInflight) return;
  // Without a remote there is nothing to fetch and no wake to plan.
  if (s.gitRemotes.empty()) return;
  const base::Time now = syncNow();
  if (s.lastFetchAt.IsZero() && s.repoOpenedAt.IsZero()) s.repoOpenedAt = now;
  if (now.Sub(autoFetchBase(s, autoFetchFailedAt)) >= interval) {
    autoFetchInflight = true;
    startFetch({}, true);
    return;
  }
  startAutoFetchWake();
}

void SyncPart::armAutoFetchWake() {
  SessionPart& s = session();
  if (gitAutoFetchMinutes > 0 && s.gitRepo && !autoFetchWakeArmed) {
    s.requests.ask(sync::ArmAutoFetchWake{});
  }
}

void SyncPart::startAutoFetchWake() {
  SessionPart& s = session();
  const auto interval = autoFetchInterval();
  if (interval.count() <= 0 || !s.gitRepo || autoFetchWakeArmed || !s.host()) return;
  if (s.gitRemotes.empty()) return;
  const auto delay = std::min<std::chrono::milliseconds>(
      autoFetchDelay(interval, autoFetchBase(s, autoFetchFailedAt), syncNow()), kAutoFetchMaxWake);
  autoFetchWakeArmed = true;
  // Straight through the host: the wake is no busy work and draws nothing
  // when it starts.
  s.host()->Background(
      "git.autofetch.wake",
      [wait = syncWait, delay](const base::Context& ctx) -> base::Err {
        if (wait(ctx, delay)) return ctx.Err() ? ctx.Err() : base::Canceled;
        return nullptr;
      },
      [this](const base::Err& err) {
        autoFetchWakeArmed = false;
        if (!err) session().refresh();
      });
}

}  // namespace larkspire::views

#pragma once

// Bringing remote work in: fetching every remote or one, fetching tags,
// pruning a remote, pulling the current branch from its upstream or a chosen
// remote branch through the pull-from modal, and the automatic fetch that
// repeats at the interval of the settings while a repository is shown.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kPullFromDialog{"PullFrom"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kPullAction{"Pull"};
inline constexpr BannerAction kFetchAction{"Fetch"};

// The longest a single wake of the automatic fetch sleeps.
inline constexpr std::chrono::seconds kAutoFetchMaxWake{30};

// The delay of the next wake: the interval less the time since base, at
// least 1 s once that is used up; the whole interval without a base.
std::chrono::milliseconds autoFetchDelay(std::chrono::milliseconds interval, base::Time base,
                                         base::Time now);

// Why a branch typed for a pull is refused before Git runs; empty when it
// is a plain branch name. Blank, a ":" (a refspec that would create or move
// a local branch), a leading "+" (a forced update), blanks or control
// characters inside it are refused.
std::string pullBranchRefusal(std::string_view branch);

// Whether err is a cancelled sync: the context's cancellation or an error
// with the code "cancelled".
bool syncCancelled(const base::Err& err);

struct SyncState {
  // The automatic fetch's interval in minutes, 0 for off: the working copy
  // of the Git settings' value, which the settings window edits.
  int64_t gitAutoFetchMinutes = 0;
  bool autoFetchInflight = false;  // an automatic fetch runs
  // A wake for the next automatic fetch is pending; the settings window
  // drops it when the interval changes, so that one is planned afresh.
  bool autoFetchWakeArmed = false;
  // When the last automatic fetch failed or was cancelled: the next one
  // waits the whole interval from here. Zero when none did.
  base::Time autoFetchFailedAt;

  // the pull-from modal
  bool pullFromOpen = false;
  bool pullFromBusy = false;
  std::string pullFromRemote;
  std::string pullFromBranch;

  // The clock the automatic fetch reads and the wait of its wake (true when
  // the context ended first); the system's by default, tests put fakes in.
  std::function<base::Time()> syncNow = [] { return base::Time::Now(); };
  std::function<bool(const base::Context&, std::chrono::milliseconds)> syncWait =
      [](const base::Context& ctx, std::chrono::milliseconds d) { return ctx.WaitFor(d); };
};

struct SyncPart : SyncState, SessionLink {
  // ---- fetch and pull (app_sync.cpp) ---------------------------------------
  void syncFetch();
  // Fetches one remote (trimmed), or every remote when it is blank.
  void syncFetchRemote(const std::string& remote);
  // Fetches the tags of remote, of every remote when blank.
  void fetchTags(const std::string& remote);
  void pruneRemoteNamed(const std::string& remote);
  // Pulls the current branch from its upstream; without one, the banner
  // says so and nothing runs.
  void syncPull();
  void openPullFrom();
  void closePullFrom();
  void runPullFrom();
  // The remote names the modal offers, in the order of the remotes list;
  // keeps pullFromRemote among them and closes the modal when none is left.
  std::vector<std::string> pullFromRemotes();

  // ---- the automatic fetch (app_auto_fetch.cpp) ----------------------------
  // The interval; zero when the automatic fetch is off.
  std::chrono::milliseconds autoFetchInterval() const;
  // Every frame: starts a due automatic fetch, else plans the next wake.
  void maybeAutoFetch();
  // Plans a wake (at most kAutoFetchMaxWake away) after which a frame comes;
  // sync::ArmAutoFetchWake runs it.
  void startAutoFetchWake();
  // Plans the next automatic fetch (sync::ArmAutoFetchWake) when an
  // interval is set, a repository is shown and no wake is armed yet.
  void armAutoFetchWake();

  // A repository switch: the modal and the automatic fetch's back-off reset.
  void resetSync();

 private:
  void startFetch(const std::string& remote, bool automatic);
};

// Registers the fetch, pull and automatic-fetch commands.
void registerSync(SyncPart& sync);

}  // namespace larkspire::views

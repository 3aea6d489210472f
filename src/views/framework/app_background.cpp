#include <algorithm>
#include <array>

#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

// Tasks that neither count as busy nor redraw when they start: reads the
// window does all the time, which would make the bars flicker.
constexpr std::array<std::string_view, 34> quietNames = {
    "git.status",        "git.status.watch", "git.diff",          "git.open",
    "git.recent",        "git.output",       "git.stats",         "git.history",
    "git.history.more",  "git.commit-detail", "git.branches",     "git.branch-log",
    "git.tags",          "git.remotes",      "git.stashes",       "git.stash.files",
    "git.worktrees",     "git.bisect.recent", "git.autofetch.wake", "files.list",
    "files.search",      "files.preview",    "files.highlight",   "editors.detect",
    "editors.open",      "workspace.overview", "workspace.activity", "workspace.code.search",
    "workspace.bulk",    "notes.list",       "logs.list",         "logs.tail",
    "diagnostics.info",  "ai.detect",
};

constexpr std::array<std::string_view, 6> syncNames = {
    "git.fetch", "git.pull", "git.push", "git.push.force", "git.push.upstream",
    "git.push.preflight",
};

constexpr std::string_view cloneName = "git.clone";

template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool isQuietTask(std::string_view name) { return among(quietNames, name); }
bool isSyncTask(std::string_view name) { return among(syncNames, name); }

CancelFunc FrameworkPart::background(std::string name, WorkFunc work, DoneFunc done) {
  if (!host) return {};  // nothing runs without a window
  const bool quiet = isQuietTask(name);
  const bool sync = isSyncTask(name);
  const bool clone = name == cloneName;
  if (!quiet) busy.fetch_add(1);

  // The bookkeeping runs before the caller's completion, so the caller
  // already sees the task as ended.
  DoneFunc wrapper = [this, quiet, sync, clone, done = std::move(done)](const base::Err& err) {
    if (!quiet) busy.fetch_sub(1);
    if (clone) {
      cloneBusy = false;
      cloneCancel = nullptr;
    }
    if (sync) {
      syncCancel = nullptr;
      syncOp.clear();
    }
    if (done) done(err);
  };

  CancelFunc cancel = host->Background(name, std::move(work), std::move(wrapper));
  if (clone) {
    cloneBusy = true;
    cloneCancel = cancel;
  }
  if (sync && cancel) {
    syncCancel = cancel;
    syncOp = name;
  }
  if (!quiet) refresh();
  return cancel;
}

void FrameworkPart::cancelSync() {
  if (!syncCancel) return;
  // syncCancel stays until the task's completion clears it: the toolbar keeps
  // its cancel button until the task has really ended.
  CancelFunc cancel = syncCancel;
  cancel();
  toastMsg = locales::WorkbenchSyncCanceled();
  refresh();
}

}  // namespace larkspire::views

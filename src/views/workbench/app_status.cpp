// The status refresh engine: at most one status read per window, every
// request made meanwhile folded into one more; results of a repository no
// longer shown filed into its memory; bounded retries after a failure; a
// second pass that adds line counts and times.

#include <memory>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

constexpr std::chrono::seconds kStatusRetryDelay{1};
constexpr int64_t kStatusRetries = 3;

// Failures whose banner is the error's own and which never retry.
bool keepsOwnBanner(std::string_view code) {
  return code == "git_auth" || code == "git_locked" || code == "git_missing" ||
         code == "git_network" || code == "git_not_repo";
}

std::string codeOf(const base::Err& err) {
  std::string code = apperr::CodeOf(err);
  return code.empty() ? std::string("internal") : code;
}

// The status part of a late result, filed into its repository's record.
void fileStatus(repoSessionMemory& m, const model::Worktree& wt) {
  m.Status = wt;
  m.StatusWait = false;
  m.Repo.Branch = wt.Branch;
  m.Repo.Head = wt.Head;
  m.Repo.Unborn = wt.Unborn;
  m.Repo.Detached = wt.Detached;
  // The read clears its repository's own banner as it would a shown one's.
  if ((m.StatusStale && m.Banner.Code == "git") || !keepsErrorBanner(m.Banner)) m.Banner = {};
  m.StatusStale = false;
}

}  // namespace

bool gitStatusRetryable(std::string_view code) {
  return code == "git" || code == "cancelled" || code == "git_locked";
}

void WorkbenchPart::refreshGit() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || app().gitOpening) return;
  if (app().services.Files) app().services.Files->InvalidateQuickFiles(app().gitRepo->ID);
  app().ensureLFSHealth();
  app().ensurePendingBatch();
  uint32_t idle = 0;
  if (!app().gitStatusInflight.compare_exchange_strong(idle, 1)) {
    app().gitStatusQueued.store(1);
    return;
  }
  if (!app().services.Status()) {
    app().gitStatusInflight.store(0);
    return;
  }
  const std::string id = app().gitRepo->ID;
  auto status = app().services.Status();
  ++app().gitStatusReads;
  // The change rows are built with the read, off the main thread, with the
  // list's settings of now; the task fills them before its result is handed
  // over.
  auto rows = std::make_shared<preparedChangeRows>();
  gitStatusLoad.start(
      app(), "git.status", TaskKind::Quiet, id,
      [status, id, rows, settings = gitRowSettings()](const base::Context& ctx) {
        auto wt = status->Status(ctx, id);
        if (wt && !ctx.Done()) *rows = prepareChangeRows(wt->Changes, settings);
        return wt;
      },
      [this, id, rows](base::Result<model::Worktree> got) {
        finishGitStatus(id, false, std::move(got), std::move(*rows));
      },
      [this, id](base::Result<model::Worktree> got) { finishGitStatus(id, true, std::move(got)); });
}

void WorkbenchPart::finishGitStatus(const std::string& id, bool late,
                                    base::Result<model::Worktree> got, preparedChangeRows rows) {
  app().gitStatusInflight.store(0);
  app().gitStatusReadDone = app().gitStatusReads;
  const bool queued = app().gitStatusQueued.exchange(0) != 0;
  const bool stale = late || app().gitOpening;
  const base::Err err = got ? base::Err() : got.error();
  model::Worktree wt = got ? std::move(*got) : model::Worktree();
  const std::string code = err ? codeOf(err) : std::string();

  if (stale) {
    if (!err) {
      app().patchSession(id, [&](repoSessionMemory& m) { fileStatus(m, wt); });
    } else if (code != apperr::codes::Cancelled) {
      app().patchSession(id, [](repoSessionMemory& m) {
        m.StatusStale = true;
        if (!m.Status || m.Status->Changes.empty()) m.StatusWait = true;
      });
    }
    queued ? refreshGit() : kickGitStatus();
    return;
  }

  if (!err) {
    if (app().gitStatusStale && app().errorCode == "git") {
      app().errorMsg.clear();
      app().errorCode.clear();
    } else if (!app().keepsErrorBanner()) {
      app().clearError();
    }
    app().gitStatusStale = false;
    gitStatusRetryN = 0;
    gitStatusRetryAt = {};
    applyWorktree(std::move(wt), std::move(rows));
    restoreSelectedChange();
    if (queued) refreshGit();
    app().refresh();
    return;
  }

  if (code == apperr::codes::Cancelled) {
    queued ? refreshGit() : kickGitStatus();
    return;
  }
  if ((app().gitStatus && !app().gitStatus->Changes.empty()) || !gitStatusRetryable(code)) {
    app().gitStatusWait = false;
  }
  app().gitStatusStale = true;
  app().reportError(err);
  if (!keepsOwnBanner(app().errorCode)) {
    app().errorMsg = locales::WorkbenchStatusStale();
    app().errorCode = "git";
  }
  queued ? refreshGit() : scheduleGitStatusRetry();
  app().refresh();
}

void WorkbenchPart::scheduleGitStatusRetry() {
  if (gitStatusRetryN >= kStatusRetries || !gitStatusRetryable(app().errorCode)) return;
  ++gitStatusRetryN;
  gitStatusRetryAt = base::Time::Now().Add(kStatusRetryDelay);
}

std::optional<std::chrono::milliseconds> WorkbenchPart::maybeRetryGitStatus() {
  if (gitStatusRetryAt.IsZero() || !app().gitRepo || app().gitRepo->Root.empty() ||
      app().gitOpening)
    return {};
  const auto remaining = gitStatusRetryAt.Sub(base::Time::Now());
  if (remaining <= std::chrono::nanoseconds::zero()) {
    if (app().gitStatusInflight.load() == 1) return std::chrono::milliseconds(1000);
    gitStatusRetryAt = {};
    refreshGit();
    return {};
  }
  return std::chrono::ceil<std::chrono::milliseconds>(remaining);
}

void WorkbenchPart::kickGitStatus() {
  if (!app().gitStatusWait || !app().gitRepo || app().gitRepo->Root.empty() || app().gitOpening)
    return;
  if (app().gitStatusInflight.load() == 1) {
    app().gitStatusQueued.store(1);
    return;
  }
  refreshGit();
}

void WorkbenchPart::applyWorktree(model::Worktree wt, preparedChangeRows rows) {
  app().gitStatusWait = false;
  const std::string remembered = app().gitSelectedPath;
  if (app().gitRepo) {
    app().gitRepo->Branch = wt.Branch;
    app().gitRepo->Head = wt.Head;
    app().gitRepo->Unborn = wt.Unborn;
    app().gitRepo->Detached = wt.Detached;
  }
  app().gitStatus = std::move(wt);
  syncGitRows(std::move(rows));

  // The remembered file on the side it was shown, else on its other side,
  // else the first file. Keeping the side matters after a partial stage: the
  // file now sits on both sides, and jumping to the staged one would make the
  // next Space unstage what was just staged.
  int first = -1, samePath = -1, sameSide = -1;
  for (size_t i = 0; i < gitRows.size() && sameSide < 0; ++i) {
    if (!gitRows[i].file()) continue;
    if (first < 0) first = static_cast<int>(i);
    if (gitRows[i].Path != remembered || remembered.empty()) continue;
    if (samePath < 0) samePath = static_cast<int>(i);
    if (gitRows[i].Staged == gitDiffStaged) sameSide = static_cast<int>(i);
  }
  const int pick = sameSide >= 0 ? sameSide : samePath >= 0 ? samePath : first;
  gitSelected = pick;
  if (pick < 0) {
    app().gitSelectedPath.clear();
    gitDiff = {};
  } else {
    app().gitSelectedPath = gitRows[static_cast<size_t>(pick)].Path;
    gitDiffStaged = gitRows[static_cast<size_t>(pick)].Staged;
    loadGitDiff();
  }
  scheduleChangeStats();
}

void WorkbenchPart::scheduleChangeStats() {
  if (!app().gitRepo || !app().gitStatus || app().gitStatus->Changes.empty() ||
      !app().services.Status()) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  const base::Time scanned = app().gitStatus->ScannedAt;
  auto status = app().services.Status();
  auto changes = std::make_shared<const std::vector<model::Change>>(app().gitStatus->Changes);
  auto rows = std::make_shared<preparedChangeRows>();  // built by the pass, as with the read
  // Starting cancels the pass of the status before: its numbers would be
  // dropped anyway, and on a large repository it runs for minutes.
  gitStatsLoad.start(
      app(), "git.stats", TaskKind::Quiet, id,
      [status, id, changes, rows, settings = gitRowSettings()](
          const base::Context& ctx) -> base::Result<std::vector<model::Change>> {
        auto enriched = status->EnrichChangeStats(ctx, id, *changes);
        if (enriched.Err) return base::Fail(std::move(enriched.Err));
        if (!ctx.Done()) *rows = prepareChangeRows(enriched.Changes, settings);
        return std::move(enriched.Changes);
      },
      [this, scanned, rows](base::Result<std::vector<model::Change>> got) {
        if (!got || !app().gitStatus || app().gitStatus->ScannedAt != scanned) return;
        app().gitStatus->Changes = std::move(*got);
        syncGitRows(std::move(*rows));
        app().refresh();
      });
}

void WorkbenchPart::restoreSelectedChange() {
  if (app().restoreSelectedPath.empty()) return;
  const std::string path = std::move(app().restoreSelectedPath);
  app().restoreSelectedPath.clear();
  if (!app().gitStatus) return;
  for (const auto& c : app().gitStatus->Changes) {
    if (c.Path != path) continue;
    app().gitSelectedPath = path;
    gitDiffStaged = c.Staged;
    loadGitDiff();
    return;
  }
}

}  // namespace larkspire::views

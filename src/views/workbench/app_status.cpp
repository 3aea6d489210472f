// The status refresh engine: at most one status read per window, every
// request made meanwhile folded into one more; results of a repository no
// longer shown filed into its memory; bounded retries after a failure; a
// second pass that adds line counts and times.

#include <memory>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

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
void fileStatus(RepoRecord& m, const model::Worktree& wt) {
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
  if (!session().gitRepo || session().gitRepo->Root.empty() || session().gitOpening) return;
  if (session().services.Files)
    session().services.Files->InvalidateQuickFiles(session().gitRepo->ID);
  session().commands.run(Command::RepoChecks);
  uint32_t idle = 0;
  if (!session().gitStatusInflight.compare_exchange_strong(idle, 1)) {
    session().gitStatusQueued.store(1);
    return;
  }
  if (!session().services.Status()) {
    session().gitStatusInflight.store(0);
    return;
  }
  const std::string id = session().gitRepo->ID;
  auto status = session().services.Status();
  ++session().gitStatusReads;
  // The change rows are built with the read, off the main thread, with the
  // list's settings of now; the task fills them before its result is handed
  // over.
  auto rows = std::make_shared<preparedChangeRows>();
  const uint64_t diffsBefore = gitDiffStarts;
  gitStatusLoad.start(
      session(), "git.status", TaskKind::Quiet, id,
      [status, id, rows, settings = gitRowSettings(),
       shown = gitRowsDigest](const base::Context& ctx) {
        auto wt = status->Status(ctx, id);
        if (wt && !ctx.Done()) {
          *rows = prepareChangeRows(wt->Changes, settings, shown);
          rows->changes = std::make_shared<const std::vector<model::Change>>(wt->Changes);
        }
        return wt;
      },
      [this, id, rows, diffsBefore](base::Result<model::Worktree> got) {
        finishGitStatus(id, false, std::move(got), std::move(*rows), diffsBefore);
      },
      [this, id](base::Result<model::Worktree> got) { finishGitStatus(id, true, std::move(got)); });
}

void WorkbenchPart::finishGitStatus(const std::string& id, bool late,
                                    base::Result<model::Worktree> got, preparedChangeRows rows,
                                    std::optional<uint64_t> diffsBefore) {
  session().gitStatusInflight.store(0);
  session().gitStatusReadDone = session().gitStatusReads;
  const bool queued = session().gitStatusQueued.exchange(0) != 0;
  const bool stale = late || session().gitOpening;
  const base::Err err = got ? base::Err() : got.error();
  model::Worktree wt = got ? std::move(*got) : model::Worktree();
  const std::string code = err ? codeOf(err) : std::string();
  // A diff read beside a failed read is shown as it is; one beside a read of
  // a repository no longer shown is not.
  if (stale || err) releaseHeldDiff(!stale);

  if (stale) {
    if (!err) {
      session().patchSession(id, [&](RepoRecord& m) { fileStatus(m, wt); });
    } else if (code != apperr::codes::Cancelled) {
      session().patchSession(id, [](RepoRecord& m) {
        m.StatusStale = true;
        if (!m.Status || m.Status->Changes.empty()) m.StatusWait = true;
      });
    }
    queued ? refreshGit() : kickGitStatus();
    return;
  }

  if (!err) {
    if (session().gitStatusStale && session().errorCode == "git") {
      session().errorMsg.clear();
      session().errorCode.clear();
    } else if (!session().keepsErrorBanner()) {
      session().clearError();
    }
    session().gitStatusStale = false;
    gitStatusRetryN = 0;
    gitStatusRetryAt = {};
    applyWorktree(std::move(wt), std::move(rows), diffsBefore);
    restoreSelectedChange();
    if (queued) refreshGit();
    session().refresh();
    return;
  }

  if (code == apperr::codes::Cancelled) {
    queued ? refreshGit() : kickGitStatus();
    return;
  }
  if ((session().gitStatus && !session().gitStatus->Changes.empty()) || !gitStatusRetryable(code)) {
    session().gitStatusWait = false;
  }
  session().gitStatusStale = true;
  session().reportError(err);
  if (!keepsOwnBanner(session().errorCode)) {
    session().errorMsg = locales::WorkbenchStatusStale();
    session().errorCode = "git";
  }
  queued ? refreshGit() : scheduleGitStatusRetry();
  session().refresh();
}

void WorkbenchPart::scheduleGitStatusRetry() {
  if (gitStatusRetryN >= kStatusRetries || !gitStatusRetryable(session().errorCode)) return;
  ++gitStatusRetryN;
  gitStatusRetryAt = base::Time::Now().Add(kStatusRetryDelay);
}

std::optional<std::chrono::milliseconds> WorkbenchPart::maybeRetryGitStatus() {
  if (gitStatusRetryAt.IsZero() || !session().gitRepo || session().gitRepo->Root.empty() ||
      session().gitOpening)
    return {};
  const auto remaining = gitStatusRetryAt.Sub(base::Time::Now());
  if (remaining <= std::chrono::nanoseconds::zero()) {
    if (session().gitStatusInflight.load() == 1) return std::chrono::milliseconds(1000);
    gitStatusRetryAt = {};
    refreshGit();
    return {};
  }
  return std::chrono::ceil<std::chrono::milliseconds>(remaining);
}

void WorkbenchPart::kickGitStatus() {
  if (!session().gitStatusWait || !session().gitRepo || session().gitRepo->Root.empty() ||
      session().gitOpening)
    return;
  if (session().gitStatusInflight.load() == 1) {
    session().gitStatusQueued.store(1);
    return;
  }
  refreshGit();
}

void WorkbenchPart::applyWorktree(model::Worktree wt, preparedChangeRows rows,
                                  std::optional<uint64_t> diffsBefore) {
  session().gitStatusWait = false;
  const std::string remembered = session().gitSelectedPath;
  if (session().gitRepo) {
    session().gitRepo->Branch = wt.Branch;
    session().gitRepo->Head = wt.Head;
    session().gitRepo->Unborn = wt.Unborn;
    session().gitRepo->Detached = wt.Detached;
  }
  // A large status replaced is freed off the main thread.
  if (session().gitStatus && session().gitStatus->Changes.size() >= kFreeOffMainFrom) {
    freeOffMainThread(std::move(*session().gitStatus));
  }
  session().gitStatus = std::move(wt);
  std::shared_ptr<const std::vector<model::Change>> changes = std::move(rows.changes);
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
    releaseHeldDiff(false);
    session().gitSelectedPath.clear();
    gitDiff = {};
    clearConflictGlance();
  } else {
    session().gitSelectedPath = gitRows[static_cast<size_t>(pick)].Path;
    gitDiffStaged = gitRows[static_cast<size_t>(pick)].Staged;
    const bool loadedSince = diffsBefore && gitDiffStarts > *diffsBefore &&
                             gitDiffStartedPath == session().gitSelectedPath &&
                             gitDiffStartedStaged == gitDiffStaged;
    if (loadedSince) {
      releaseHeldDiff(true);
    } else {
      loadGitDiff();
    }
  }
  scheduleChangeStats(std::move(changes));
}

void WorkbenchPart::scheduleChangeStats(std::shared_ptr<const std::vector<model::Change>> changes) {
  if (!session().gitRepo || !session().gitStatus || session().gitStatus->Changes.empty() ||
      !session().services.Status()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  const base::Time scanned = session().gitStatus->ScannedAt;
  auto status = session().services.Status();
  if (!changes) {
    changes = std::make_shared<const std::vector<model::Change>>(session().gitStatus->Changes);
  }
  auto rows = std::make_shared<preparedChangeRows>();  // built by the pass, as with the read
  // Starting cancels the pass of the status before: its numbers would be
  // dropped anyway, and on a large repository it runs for minutes.
  gitStatsLoad.start(
      session(), "git.stats", TaskKind::Quiet, id,
      [status, id, changes, rows, settings = gitRowSettings(), shown = gitRowsDigest](
          const base::Context& ctx) -> base::Result<std::vector<model::Change>> {
        auto enriched = status->EnrichChangeStats(ctx, id, *changes);
        if (enriched.Err) return base::Fail(std::move(enriched.Err));
        if (!ctx.Done()) *rows = prepareChangeRows(enriched.Changes, settings, shown);
        return std::move(enriched.Changes);
      },
      [this, scanned, rows](base::Result<std::vector<model::Change>> got) {
        if (!got || !session().gitStatus || session().gitStatus->ScannedAt != scanned) return;
        session().gitStatus->Changes = std::move(*got);
        syncGitRows(std::move(*rows));
        session().refresh();
      });
}

void WorkbenchPart::restoreSelectedChange() {
  if (restoreSelectedPath.empty()) return;
  const std::string path = std::move(restoreSelectedPath);
  restoreSelectedPath.clear();
  if (!session().gitStatus) return;
  for (const auto& c : session().gitStatus->Changes) {
    if (c.Path != path) continue;
    session().gitSelectedPath = path;
    gitDiffStaged = c.Staged;
    loadGitDiff();
    return;
  }
}

}  // namespace larkspire::views

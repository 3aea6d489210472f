// The change list's share of the status read (the session runs the read):
// the rows built beside it off the main thread, the snapshot applied with
// its selection and diff, then a second pass that adds line counts and
// times.

#include <algorithm>
#include <memory>

#include "views/framework/free_off_main.h"
#include "views/session/session_part.h"
#include "views/workbench/changes_pane.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

// The change rows are built with the read, off the main thread, with the
// list's settings of when it started; the diff loads counted then tell
// whether the shown diff was read since.
class ChangeListShare final : public StatusReadShare {
 public:
  explicit ChangeListShare(WorkbenchPart& part)
      : part_(part),
        settings_(part.gitRowSettings()),
        shown_(part.gitRowsDigest),
        diffsBefore_(part.gitDiffStarts) {}

  void prepare(const base::Context&, const model::Worktree& wt) override {
    rows_ = prepareChangeRows(wt.Changes, settings_, shown_);
    rows_.changes = std::make_shared<const std::vector<model::Change>>(wt.Changes);
  }
  void show() override {
    part_.applyShownStatus(std::move(rows_), diffsBefore_);
    part_.restoreSelectedChange();
  }
  void dropped(bool shown) override { part_.releaseHeldDiff(shown); }

 private:
  WorkbenchPart& part_;
  changeRowSettings settings_;
  std::shared_ptr<const KeyedDigest> shown_;
  uint64_t diffsBefore_;
  preparedChangeRows rows_;
};

}  // namespace

std::shared_ptr<StatusReadShare> WorkbenchPart::statusReadShare() {
  return std::make_shared<ChangeListShare>(*this);
}

void WorkbenchPart::applyWorktree(model::Worktree wt, preparedChangeRows rows,
                                  std::optional<uint64_t> diffsBefore) {
  session().adoptStatus(std::move(wt));
  applyShownStatus(std::move(rows), diffsBefore);
}

void WorkbenchPart::applyShownStatus(preparedChangeRows rows, std::optional<uint64_t> diffsBefore) {
  const std::string remembered = session().gitSelectedPath();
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
    gitDiffOwed = false;
    releaseHeldDiff(false);
    session().selectPath({});
    gitDiff = {};
    clearConflictGlance();
  } else {
    session().selectPath(gitRows[static_cast<size_t>(pick)].Path);
    gitDiffStaged = gitRows[static_cast<size_t>(pick)].Staged;
    const bool loadedSince = diffsBefore && gitDiffStarts > *diffsBefore &&
                             gitDiffStartedPath == session().gitSelectedPath() &&
                             gitDiffStartedStaged == gitDiffStaged;
    if (loadedSince) {
      releaseHeldDiff(true);
    } else if (changesShown()) {
      loadGitDiff();
    } else {
      gitDiffOwed = true;
    }
  }
  // The line counts and LFS marks serve the commit bar too, on every tab.
  scheduleChangeStats(std::move(changes));
}

bool WorkbenchPart::changesShown() const {
  return viewerBody(*this) != ViewerBody::OtherTab;
}

void WorkbenchPart::loadOwedChanges() {
  if (!changesShown()) return;
  if (gitCountsOwed) scheduleChangeStats();
  if (!gitDiffOwed) return;
  gitDiffOwed = false;
  if (!session().gitSelectedPath().empty()) loadGitDiff();
}

void WorkbenchPart::scheduleChangeStats(std::shared_ptr<const std::vector<model::Change>> changes) {
  if (!session().gitRepo || !session().gitStatus || session().gitStatus->Changes.empty() ||
      !session().services().Status()) {
    // The read's copy of the changes, unused, is freed off the main thread.
    if (changes && changes.use_count() == 1 && changes->size() >= kFreeOffMainFrom)
      freeOffMainThread(std::move(changes));
    return;
  }
  const std::string id = session().gitRepo->ID;
  const base::Time scanned = session().gitStatus->ScannedAt;
  auto status = session().services().Status();
  if (!changes) {
    changes = std::make_shared<const std::vector<model::Change>>(session().gitStatus->Changes);
  }
  // The counts of changes only in the work tree show in the tab's rows
  // alone: while it is hidden they wait for it.
  const bool worktreeCounts = changesShown();
  gitCountsOwed =
      !worktreeCounts && std::any_of(changes->begin(), changes->end(), [](const model::Change& c) {
        return c.Unstaged && !c.Staged && !c.Untracked && !c.Conflict;
      });
  auto rows = std::make_shared<preparedChangeRows>();  // built by the pass, as with the read
  // Starting cancels the pass of the status before: its numbers would be
  // dropped anyway, and on a large repository it runs for minutes.
  gitStatsLoad.start(
      session(), "git.stats", TaskKind::Quiet, id,
      [status, id, changes, rows, worktreeCounts, settings = gitRowSettings(),
       shown =
           gitRowsDigest](const base::Context& ctx) -> base::Result<std::vector<model::Change>> {
        auto enriched = status->EnrichChangeStats(ctx, id, *changes, worktreeCounts);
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
    session().selectPath(path);
    gitDiffStaged = c.Staged;
    if (changesShown()) {
      loadGitDiff();
    } else {
      gitDiffOwed = true;
    }
    return;
  }
}

}  // namespace larkspire::views

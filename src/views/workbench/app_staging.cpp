// Staging from every place of the workbench: a change-list row, the chosen
// rows, everything at once, and hunks and lines of the diff viewer. Each
// request is one service call in a named task; its completion asks for a
// fresh status, and a diff that changed since it was shown is reloaded
// instead of being cut.

#include <memory>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

base::Err conflictRefusal() {
  return apperr::New(apperr::codes::GitConflict, "git.stage", "conflict");
}

const model::Change* changeOfRow(const App& app, const workbenchRow& row) {
  if (!row.file() || !app.gitStatus || row.Change < 0 ||
      static_cast<size_t>(row.Change) >= app.gitStatus->Changes.size()) {
    return nullptr;
  }
  return &app.gitStatus->Changes[static_cast<size_t>(row.Change)];
}

// A completion belongs to the repository its task started for; another
// repository's result is dropped.
bool stillShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// A success clears the banner unless it must outlive successes; the banner
// of an earlier batch gives way too, its outcome stays for "Details".
void clearAfterSuccess(App& app) {
  if (app.gitBatchBanner || !app.keepsErrorBanner()) app.clearError();
}

// The completion of a whole-file stage, a hunk, lines or a plan.
void finishStage(App& app, const std::string& id, const base::Err& err, bool plan) {
  if (!stillShown(app, id)) return;
  if (app.handleStaleDiff(err)) return;
  if (err) {
    app.gitOpFailed(err);
    return;
  }
  clearAfterSuccess(app);
  if (plan) app.gitDiffChosen.clear();
  app.refreshGit();
}

const hunkCollapseMap* collapsedHunks(const App& app) {
  return app.gitCollapsedHunks.empty() ? nullptr : &app.gitCollapsedHunks;
}

// Stage-all and unstage-all: one batch over every change of that side that
// is not a conflict.
void batchAll(App& app, bool unstage) {
  if (!app.gitRepo || app.gitRepo->Root.empty() || !app.gitBatchOp.empty() ||
      !app.services.Staging() || !app.host) {
    return;
  }
  std::vector<std::string> paths;
  if (app.gitStatus) {
    for (const model::Change& c : app.gitStatus->Changes) {
      if ((unstage ? c.Staged : c.Unstaged) && !c.Conflict) paths.push_back(c.Path);
    }
  }
  if (paths.empty()) {
    app.toastMsg = unstage ? L::WorkbenchNothingToUnstage() : L::WorkbenchNothingToStage();
    app.refresh();
    return;
  }
  app.gitBatchOp = unstage ? "unstage-all" : "stage-all";
  app.gitBatchDone = 0;
  app.gitBatchTotal = paths.size();
  auto outcome = std::make_shared<model::BatchOutcome>();
  const std::string id = app.gitRepo->ID;
  Host* host = app.host;
  // Between two of the batch's commands: the count reaches the window on
  // its own thread.
  service::BatchProgress progress = [&app, host, id](size_t done, size_t total) {
    host->OnMain([&app, id, done, total] {
      if (app.gitBatchOp.empty() || !stillShown(app, id)) return;
      app.gitBatchDone = done;
      app.gitBatchTotal = total;
      app.refresh();
    });
  };
  app.gitBatchCancel = app.background(
      unstage ? "git.unstage-all" : "git.stage-all", TaskKind::Normal,
      [staging = app.services.Staging(), id, paths = std::move(paths), unstage, outcome,
       progress](const base::Context& ctx) {
        model::BatchResult r = staging->BatchStage(ctx, id, paths, unstage, progress);
        *outcome = std::move(r.Outcome);
        return r.Err;
      },
      [&app, id, outcome](const base::Err& err) {
        app.gitBatchOp.clear();
        app.gitBatchCancel = nullptr;
        app.gitBatchDone = app.gitBatchTotal = 0;
        if (!stillShown(app, id)) return;
        if (err) {
          // A cancel stops between two commands: what was done stays done,
          // and the list shows it.
          if (apperr::Is(err, apperr::codes::Cancelled)) {
            app.refreshGit();
            app.refresh();
            return;
          }
          app.gitOpFailed(err);
          return;
        }
        clearAfterSuccess(app);
        app.refreshGit();
        app.reportBatch(std::move(*outcome));
      });
}

}  // namespace

// Hunks and lines index the diff shown; a patch is cut from the file's plain
// diff. Refuses (true) when the two may differ: the shown diff hides
// whitespace changes, or it carries no fingerprint to check it against the
// file (then it is reloaded as a stale one would be).
bool WorkbenchPart::refuseDiffPicks() {
  App& app = this->app();
  if (app.gitDiffShownIgnoreWS) {
    app.errorMsg = L::WorkbenchStageIgnoreWS();
    app.errorCode.clear();
    app.refresh();
    return true;
  }
  if (app.gitDiff.Fingerprint.empty()) {
    app.handleStaleDiff(apperr::New(apperr::codes::GitStale, "git.stage.stale",
                                    "the diff cannot be checked against the file"));
    return true;
  }
  return false;
}

bool WorkbenchPart::rejectIfBare() {
  if (!app().gitRepo || !app().gitRepo->Bare) return false;
  app().reportError(apperr::New(apperr::codes::GitBare, "git.bare", "bare repository"));
  app().refresh();
  return true;
}

void WorkbenchPart::stageRow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gitRows.size()) return;
  const workbenchRow& row = gitRows[static_cast<size_t>(index)];
  const model::Change* change = changeOfRow(app(), row);
  if (!change || !app().gitRepo || !app().services.Staging()) return;
  if (change->Conflict) {
    app().reportError(conflictRefusal());
    app().refresh();
    return;
  }
  model::StageRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Path = change->Path;
  req.Hunk = -1;
  req.Unstage = row.Staged;  // a row of the Staged group unstages
  app().background(
      "git.stage", TaskKind::Normal,
      [staging = app().services.Staging(), req](const base::Context& ctx) {
        return staging->Stage(ctx, req);
      },
      [this, id = req.RepoID](const base::Err& err) { finishStage(app(), id, err, false); });
}

void WorkbenchPart::stageSelected() {
  if (rejectIfBare()) return;
  if (gitChosen.size() < 2) {
    stageRow(gitSelected);
  } else {
    stageChosenChanges();
  }
}

void WorkbenchPart::stageChosenChanges() {
  if (rejectIfBare() || !app().gitRepo || !app().services.Staging()) return;
  std::vector<std::string> stage, unstage;
  for (const workbenchRow& row : gitRows) {
    if (!row.file() || !gitChosen.contains(row.key())) continue;
    const model::Change* change = changeOfRow(app(), row);
    if (!change) continue;
    // One conflict stops everything, the rows before it included.
    if (change->Conflict) {
      app().reportError(conflictRefusal());
      app().refresh();
      return;
    }
    (row.Staged ? unstage : stage).push_back(change->Path);
  }
  if (stage.empty() && unstage.empty()) return;

  auto outcome = std::make_shared<model::BatchOutcome>();
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.stage-chosen", TaskKind::Normal,
      [staging = app().services.Staging(), id, stage = std::move(stage),
       unstage = std::move(unstage), outcome](const base::Context& ctx) -> base::Err {
        // The staged rows leave the index first, then the others enter it.
        for (const bool undo : {true, false}) {
          const std::vector<std::string>& paths = undo ? unstage : stage;
          if (paths.empty()) continue;
          model::BatchResult r = staging->BatchStage(ctx, id, paths, undo);
          if (r.Err) return r.Err;
          mergeBatch(*outcome, r.Outcome);
        }
        return nullptr;
      },
      [this, id, outcome](const base::Err& err) {
        if (!stillShown(app(), id)) return;
        if (err) {
          app().gitOpFailed(err);  // the chosen rows stay; a partial outcome is not reported
          return;
        }
        clearAfterSuccess(app());
        gitChosen.clear();
        refreshGit();
        app().reportBatch(std::move(*outcome));
      });
}

void WorkbenchPart::stageAllChanges() {
  batchAll(app(), false);
}

void WorkbenchPart::unstageAllChanges() {
  batchAll(app(), true);
}

void WorkbenchPart::cancelGroupBatch() {
  if (CancelFunc cancel = gitBatchCancel) cancel();
}

void WorkbenchPart::stageDiffSelection() {
  if (rejectIfBare()) return;
  if (gitDiffChosen.size() >= 2) {
    stageDiffChosenRows();
    return;
  }
  std::optional<stagePick> pick;
  const auto at = static_cast<size_t>(gitDiffSelected);
  if (gitDiffSplit) {
    // The rows exactly as the split body shows them.
    const std::vector<splitRow> rows = buildSplitRows(collapsedHunks(app()), gitDiff);
    if (gitDiffSelected >= 0 && at < rows.size()) pick = stagePickOf(rows[at]);
  } else if (gitDiffSelected >= 0 && at < gitDiffRows.size()) {
    pick = stagePickOf(gitDiffRows[at]);
  }
  if (!pick) return;
  if (pick->line < 0) {
    stageHunk(pick->hunk);
  } else {
    stageLine(pick->hunk, pick->line);
  }
}

void WorkbenchPart::stageDiff(int hunk, std::vector<int64_t> lines) {
  if (app().RepoRoot().empty() || app().gitSelectedPath.empty() || !app().services.Staging()) {
    return;
  }
  if (refuseDiffPicks()) return;
  model::StageRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Path = app().gitSelectedPath;
  req.Hunk = hunk;
  req.Lines = std::move(lines);
  req.Unstage = gitDiffStaged;
  req.Expected = gitDiff.Fingerprint;
  app().background(
      req.Lines.empty() ? "git.stage-hunk" : "git.stage-line", TaskKind::Normal,
      [staging = app().services.Staging(), req](const base::Context& ctx) {
        return staging->Stage(ctx, req);
      },
      [this, id = req.RepoID](const base::Err& err) { finishStage(app(), id, err, false); });
}

void WorkbenchPart::stageDiffChosenRows() {
  const std::vector<stageHunkOp> plan = collectStageOpsFromChosen();
  if (plan.empty() || app().RepoRoot().empty() || app().gitSelectedPath.empty() ||
      !app().services.Staging()) {
    return;
  }
  if (refuseDiffPicks()) return;
  model::StagePlanRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Path = app().gitSelectedPath;
  req.Ops = toDiffOps(plan);
  req.Unstage = gitDiffStaged;
  req.Expected = gitDiff.Fingerprint;
  app().background(
      "git.stage-plan", TaskKind::Normal,
      [staging = app().services.Staging(), req](const base::Context& ctx) {
        return staging->StagePlan(ctx, req);
      },
      [this, id = req.RepoID](const base::Err& err) { finishStage(app(), id, err, true); });
}

std::vector<stageHunkOp> WorkbenchPart::collectStageOpsFromChosen() const {
  if (gitDiffSplit)
    return collectStageOps(buildSplitRows(collapsedHunks(app()), gitDiff), gitDiffChosen);
  return collectStageOps(gitDiffRows, gitDiffChosen);
}

}  // namespace larkspire::views

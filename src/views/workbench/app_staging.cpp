// Staging from every place of the workbench: a change-list row, the chosen
// rows, everything at once, and hunks and lines of the diff viewer. Each
// request is one service call in a named task; its completion asks for a
// fresh status, and a diff that changed since it was shown is reloaded
// instead of being cut.

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "apperr/error.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

base::Err conflictRefusal() {
  return apperr::New(apperr::codes::GitConflict, "git.stage", "conflict");
}

const model::Change* changeOfRow(const SessionPart& app, const workbenchRow& row) {
  if (!row.file() || !app.gitStatus || row.Change < 0 ||
      static_cast<size_t>(row.Change) >= app.gitStatus->Changes.size()) {
    return nullptr;
  }
  return &app.gitStatus->Changes[static_cast<size_t>(row.Change)];
}

// A completion belongs to the repository its task started for; another
// repository's result is dropped.
bool stillShown(const SessionPart& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// A success clears the banner unless it must outlive successes; the banner
// of an earlier batch gives way too, its outcome stays for "Details".
void clearAfterSuccess(SessionPart& app) {
  if (app.errorBanner().GitBatchBanner || !app.keepsErrorBanner()) app.clearError();
}

// The path of a change and the source of its rename, as the list shows it.
std::vector<std::string> pathsOf(const SessionPart& s, const std::string& path) {
  std::vector<std::string> paths = {path};
  if (!s.gitStatus) return paths;
  for (const model::Change& c : s.gitStatus->Changes) {
    if (c.Path == path && !c.OldPath.empty()) {
      paths.push_back(c.OldPath);
      break;
    }
  }
  return paths;
}

// The shown file's diff, read again beside the status the stage asked for:
// from the side the whole file moved to when a stage moved all of it off the
// side shown (wholeFrom), else from the side shown.
void readShownBesideStatus(WorkbenchPart& part, const std::string& path,
                           std::optional<bool> wholeFrom) {
  if (part.session().gitSelectedPath() != path) return;
  const bool shown = part.gitDiffStaged;
  part.loadGitDiffBesideStatus(wholeFrom == shown ? !shown : shown);
}

// Whether the picks of hunk (its lines; none for the whole hunk) hold every
// change of the diff shown, which is the whole diff: staging them moves the
// whole file.
bool picksEveryChange(const model::Diff& diff, int64_t hunk, const std::vector<int64_t>& lines) {
  if (diff.Truncated || diff.Hunks.size() != 1 || hunk != 0) return false;
  if (lines.empty()) return true;
  const model::HunkLines& all = diff.Hunks[0].Lines;
  size_t changed = 0, picked = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].Kind != '+' && all[i].Kind != '-') continue;
    ++changed;
    if (std::find(lines.begin(), lines.end(), static_cast<int64_t>(i)) != lines.end()) ++picked;
  }
  return picked == changed;
}

// The completion of a whole-file stage, a hunk, lines or a plan of path;
// wholeFrom is the side the stage moved the whole file off, when it did. The
// write is told to the session, whose status read is the only one: the
// watcher's report of the same index write is dropped as the program's own.
// Beside that read, the staged counts of the file are read for the pass after
// it (unless the file left the index's side), and the shown diff of the file
// is read again at once, from the side it now is on.
void finishStage(WorkbenchPart& part, const std::string& id, const std::string& path,
                 const base::Err& err, bool plan, std::optional<bool> wholeFrom) {
  SessionPart& s = part.session();
  if (!stillShown(s, id)) return;
  if (part.handleStaleDiff(err)) return;
  if (err) {
    s.gitOpFailed(err);
    return;
  }
  clearAfterSuccess(s);
  if (plan) part.gitDiffChosen.clear();
  auto status = s.services().Status();
  if (status && wholeFrom != true) {
    s.background("git.staged-counts", TaskKind::Quiet,
                 [status, id, paths = pathsOf(s, path)](const base::Context& ctx) {
                   return status->PrimeStagedCounts(ctx, id, paths);
                 });
  }
  s.repoWritten({.index = true});
  readShownBesideStatus(part, path, wholeFrom);
}

// After a batch that moved the whole of path off side from (the staged side
// when it unstaged): the shown file's diff, when path is shown and was done.
void readShownAfterBatch(WorkbenchPart& part, const model::BatchOutcome& outcome,
                         const std::string& path, bool from) {
  if (std::find(outcome.Succeeded.begin(), outcome.Succeeded.end(), path) !=
      outcome.Succeeded.end()) {
    readShownBesideStatus(part, path, from);
  }
}

const hunkCollapseMap* collapsedHunks(const WorkbenchPart& part) {
  return part.gitCollapsedHunks.empty() ? nullptr : &part.gitCollapsedHunks;
}

// The status the list shows, of the changes at paths: a batch picks from it
// instead of reading the status again.
std::shared_ptr<const model::SeenStatus> seenOf(const SessionPart& s,
                                                const std::vector<std::string>& paths) {
  if (!s.gitStatus) return nullptr;
  auto seen = std::make_shared<model::SeenStatus>();
  seen->Unborn = s.gitStatus->Unborn;
  const std::set<std::string_view> named(paths.begin(), paths.end());
  for (const model::Change& c : s.gitStatus->Changes) {
    if (named.contains(c.Path)) seen->Changes.push_back(c);
  }
  return seen;
}

// Stage-all and unstage-all: one batch over every change of that side that
// is not a conflict.
void batchAll(WorkbenchPart& part, bool unstage) {
  SessionPart& s = part.session();
  if (!s.gitRepo || s.gitRepo->Root.empty() || !s.batchOp().empty() || !s.services().Staging() ||
      !s.host()) {
    return;
  }
  std::vector<std::string> paths;
  if (s.gitStatus) {
    for (const model::Change& c : s.gitStatus->Changes) {
      if ((unstage ? c.Staged : c.Unstaged) && !c.Conflict) paths.push_back(c.Path);
    }
  }
  if (paths.empty()) {
    s.ShowToast(unstage ? L::WorkbenchNothingToUnstage() : L::WorkbenchNothingToStage());
    s.refresh();
    return;
  }
  s.beginBatchOp(unstage ? "unstage-all" : "stage-all");
  part.gitBatchDone = 0;
  part.gitBatchTotal = paths.size();
  auto outcome = std::make_shared<model::BatchOutcome>();
  const std::string id = s.gitRepo->ID;
  Host* host = s.host();
  // Between two of the batch's commands: the count reaches the window on
  // its own thread.
  service::BatchProgress progress = [&part, host, id](size_t done, size_t total) {
    host->OnMain([&part, id, done, total] {
      SessionPart& s = part.session();
      if (s.batchOp().empty() || !stillShown(s, id)) return;
      part.gitBatchDone = done;
      part.gitBatchTotal = total;
      s.refresh();
    });
  };
  auto seen = seenOf(s, paths);
  part.gitBatchCancel = s.background(
      unstage ? "git.unstage-all" : "git.stage-all", TaskKind::Normal,
      [staging = s.services().Staging(), id, paths = std::move(paths), unstage, outcome, progress,
       seen](const base::Context& ctx) {
        model::BatchResult r = staging->BatchStage(ctx, id, paths, unstage, progress, seen.get());
        *outcome = std::move(r.Outcome);
        return r.Err;
      },
      [&part, id, outcome, unstage](const base::Err& err) {
        SessionPart& s = part.session();
        s.endBatchOp();
        part.gitBatchCancel = nullptr;
        part.gitBatchDone = part.gitBatchTotal = 0;
        if (!stillShown(s, id)) return;
        if (err) {
          // A cancel stops between two commands: what was done stays done,
          // and the list shows it.
          if (apperr::Is(err, apperr::codes::Cancelled)) {
            s.repoWritten({.index = true});
            s.refresh();
            return;
          }
          s.gitOpFailed(err);
          return;
        }
        clearAfterSuccess(s);
        s.repoWritten({.index = true});
        readShownAfterBatch(part, *outcome, s.gitSelectedPath(), unstage);
        s.reportBatch(std::move(*outcome));
      });
}

}  // namespace

// Hunks and lines index the diff shown; a patch is cut from the file's plain
// diff. Refuses (true) when the two may differ: the shown diff hides
// whitespace changes, or it carries no fingerprint to check it against the
// file (then it is reloaded as a stale one would be).
bool WorkbenchPart::refuseDiffPicks() {
  SessionPart& s = session();
  if (gitDiffShownIgnoreWS) {
    s.ShowError(L::WorkbenchStageIgnoreWS(), "");
    s.refresh();
    return true;
  }
  if (gitDiff.Fingerprint.empty()) {
    handleStaleDiff(apperr::New(apperr::codes::GitStale, "git.stage.stale",
                                "the diff cannot be checked against the file"));
    return true;
  }
  return false;
}

bool WorkbenchPart::rejectIfBare() {
  if (!session().gitRepo || !session().gitRepo->Bare) return false;
  session().reportError(apperr::New(apperr::codes::GitBare, "git.bare", "bare repository"));
  session().refresh();
  return true;
}

void WorkbenchPart::stageRow(int index) {
  if (index < 0 || static_cast<size_t>(index) >= gitRows.size()) return;
  const workbenchRow& row = gitRows[static_cast<size_t>(index)];
  const model::Change* change = changeOfRow(session(), row);
  if (!change || !session().gitRepo || !session().services().Staging()) return;
  if (change->Conflict) {
    session().reportError(conflictRefusal());
    session().refresh();
    return;
  }
  model::StageRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Path = change->Path;
  req.Hunk = -1;
  req.Unstage = row.Staged;  // a row of the Staged group unstages
  // A staged rename leaves the index with its source, as the list shows it.
  if (req.Unstage) req.RenamedFrom = change->OldPath;
  session().background(
      "git.stage", TaskKind::Normal,
      [staging = session().services().Staging(), req](const base::Context& ctx) {
        return staging->Stage(ctx, req);
      },
      [this, id = req.RepoID, path = req.Path, from = req.Unstage](const base::Err& err) {
        finishStage(*this, id, path, err, false, from);
      });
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
  if (rejectIfBare() || !session().gitRepo || !session().services().Staging()) return;
  std::vector<std::string> stage, unstage;
  std::optional<std::pair<std::string, bool>> shownRow;  // the shown file's row, when chosen
  for (const workbenchRow& row : gitRows) {
    if (!row.file() || !gitChosen.contains(row.key())) continue;
    const model::Change* change = changeOfRow(session(), row);
    if (!change) continue;
    // One conflict stops everything, the rows before it included.
    if (change->Conflict) {
      session().reportError(conflictRefusal());
      session().refresh();
      return;
    }
    (row.Staged ? unstage : stage).push_back(change->Path);
    if (change->Path == session().gitSelectedPath() && row.Staged == gitDiffStaged) {
      shownRow.emplace(change->Path, row.Staged);
    }
  }
  if (stage.empty() && unstage.empty()) return;

  auto outcome = std::make_shared<model::BatchOutcome>();
  const std::string id = session().gitRepo->ID;
  std::vector<std::string> named = stage;
  named.insert(named.end(), unstage.begin(), unstage.end());
  auto seen = seenOf(session(), named);
  session().background(
      "git.stage-chosen", TaskKind::Normal,
      [staging = session().services().Staging(), id, stage = std::move(stage),
       unstage = std::move(unstage), outcome, seen](const base::Context& ctx) -> base::Err {
        // The staged rows leave the index first, then the others enter it:
        // the status seen holds for the first batch alone.
        for (const bool undo : {true, false}) {
          const std::vector<std::string>& paths = undo ? unstage : stage;
          if (paths.empty()) continue;
          const bool first = undo || unstage.empty();
          model::BatchResult r =
              staging->BatchStage(ctx, id, paths, undo, {}, first ? seen.get() : nullptr);
          if (r.Err) return r.Err;
          mergeBatch(*outcome, r.Outcome);
        }
        return nullptr;
      },
      [this, id, outcome, shownRow](const base::Err& err) {
        if (!stillShown(session(), id)) return;
        if (err) {
          session().gitOpFailed(err);  // the chosen rows stay; a partial outcome is not reported
          return;
        }
        clearAfterSuccess(session());
        gitChosen.clear();
        session().repoWritten({.index = true});
        if (shownRow) readShownAfterBatch(*this, *outcome, shownRow->first, shownRow->second);
        session().reportBatch(std::move(*outcome));
      });
}

void WorkbenchPart::stageAllChanges() {
  batchAll(*this, false);
}

void WorkbenchPart::unstageAllChanges() {
  batchAll(*this, true);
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
    const std::vector<splitRow> rows = buildSplitRows(collapsedHunks(*this), gitDiff);
    if (gitDiffSelected >= 0 && at < rows.size()) pick = stagePickOf(rows[at]);
  } else if (gitDiffSelected >= 0 && at < gitDiffRows().size()) {
    pick = stagePickOf(gitDiffRows()[at]);
  }
  if (!pick) return;
  if (pick->line < 0) {
    stageHunk(pick->hunk);
  } else {
    stageLine(pick->hunk, pick->line);
  }
}

void WorkbenchPart::stageDiff(int hunk, std::vector<int64_t> lines) {
  if (session().RepoRoot().empty() || session().gitSelectedPath().empty() ||
      !session().services().Staging()) {
    return;
  }
  if (refuseDiffPicks()) return;
  model::StageRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Path = session().gitSelectedPath();
  req.Hunk = hunk;
  req.Lines = std::move(lines);
  req.Unstage = gitDiffStaged;
  req.Expected = gitDiff.Fingerprint;
  std::optional<bool> whole;
  if (picksEveryChange(gitDiff, hunk, req.Lines)) whole = req.Unstage;
  session().background(
      req.Lines.empty() ? "git.stage-hunk" : "git.stage-line", TaskKind::Normal,
      [staging = session().services().Staging(), req](const base::Context& ctx) {
        return staging->Stage(ctx, req);
      },
      [this, id = req.RepoID, path = req.Path, whole](const base::Err& err) {
        finishStage(*this, id, path, err, false, whole);
      });
}

void WorkbenchPart::stageDiffChosenRows() {
  const std::vector<stageHunkOp> plan = collectStageOpsFromChosen();
  if (plan.empty() || session().RepoRoot().empty() || session().gitSelectedPath().empty() ||
      !session().services().Staging()) {
    return;
  }
  if (refuseDiffPicks()) return;
  model::StagePlanRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Path = session().gitSelectedPath();
  req.Ops = toDiffOps(plan);
  req.Unstage = gitDiffStaged;
  req.Expected = gitDiff.Fingerprint;
  std::optional<bool> whole;
  if (plan.size() == 1 && picksEveryChange(gitDiff, plan[0].hunk, plan[0].lines)) {
    whole = req.Unstage;
  }
  session().background(
      "git.stage-plan", TaskKind::Normal,
      [staging = session().services().Staging(), req](const base::Context& ctx) {
        return staging->StagePlan(ctx, req);
      },
      [this, id = req.RepoID, path = req.Path, whole](const base::Err& err) {
        finishStage(*this, id, path, err, true, whole);
      });
}

std::vector<stageHunkOp> WorkbenchPart::collectStageOpsFromChosen() const {
  if (gitDiffSplit)
    return collectStageOps(buildSplitRows(collapsedHunks(*this), gitDiff), gitDiffChosen);
  return collectStageOps(gitDiffRows(), gitDiffChosen);
}

}  // namespace larkspire::views

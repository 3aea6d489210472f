// Throwing uncommitted work away from the change list and the diff viewer:
// whole files (confirmed first), every unstaged change, hunks and lines. The
// service snapshots before it destroys anything; that snapshot becomes the
// window's undo target.

#include <algorithm>
#include <memory>
#include <set>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/key_hash.h"
#include "views/session/session_part.h"
#include "views/workbench/confirms.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A batch discard puts files back as HEAD has them, their staged side too.
constexpr model::RepoChange kDiscardWritten{.index = true, .worktree = true};

// Completions ask this first, because the window may have moved to another repository while the
// task ran, and the result must not touch that one's banner, undo target or rows.
bool discardShown(const SessionPart& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// A success clears the banner unless it must outlive successes; the banner
// of an earlier batch gives way too.
void clearAfterDiscard(SessionPart& app) {
  if (app.errorBanner().GitBatchBanner || !app.keepsErrorBanner()) app.clearError();
}

// Null stands for no folded hunks when the split rows are built, the same convention
// computeDiffFindMatches follows.
const hunkCollapseMap* discardCollapsed(const WorkbenchPart& part) {
  return part.gitCollapsedHunks.empty() ? nullptr : &part.gitCollapsedHunks;
}

// The guard of a hunk, line or plan discard: a repository, a selected file,
// its unstaged side shown and a service.
bool diffDiscardReady(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  return !s.RepoRoot().empty() && s.gitRepo && !s.gitSelectedPath().empty() &&
         !part.gitDiffStaged && s.services().Discards();
}

// The completion of a hunk, line or plan discard of repository id.
void finishDiffDiscard(WorkbenchPart& part, const std::string& id, const std::string& path,
                       const base::Err& err, const model::Snapshot& snap, bool clearChosen) {
  // The order matters. A result for another repository is dropped, then a stale diff is reported
  // and reloaded by handleStaleDiff, then other errors are shown. Only after those exits is snap
  // read, since the worker fills it on success alone.
  SessionPart& s = part.session();
  if (!discardShown(s, id)) return;
  if (part.handleStaleDiff(err)) return;
  if (err) {
    s.gitOpFailed(err);
    return;
  }
  clearAfterDiscard(s);
  s.setUndoTarget(id, {snap});
  if (clearChosen) part.gitDiffChosen.clear();
  s.ShowToast(L::WorkbenchDiscarded(path));
  // Only the worktree is marked as written here, unlike the batch discards, which also mark the
  // index through kDiscardWritten.
  s.repoWritten({.worktree = true});
}

}  // namespace

namespace {

// Whether key is a file row's key ("<group>:<path>") without building it.
bool fileKeyIs(const workbenchRow& row, std::string_view key) {
  // The length test comes first, so the later index at group.size() is always inside the key.
  // Group 1 with path "a.txt" needs 1 + 1 + 5 = 7 characters, as in "1:a.txt".
  const std::string group = std::to_string(row.Group);
  return key.size() == group.size() + 1 + row.Path.size() && key.starts_with(group) &&
         key[group.size()] == ':' && key.substr(group.size() + 1) == row.Path;
}

// The chosen keys by their hash, open addressing with linear probing: one
// flat array, no allocation per key.
class ChosenKeys {
 public:
  // The capacity is a power of two and at least twice the key count, so masking can replace a
  // remainder and free slots always remain to end a probe. 20 keys grow it 16, 32, 64, with mask
  // 63. The slots point at the strings in keys, so that set must outlive the table and keep its
  // elements.
  explicit ChosenKeys(const std::set<std::string>& keys) {
    size_t cap = 16;
    while (cap < keys.size() * 2) cap *= 2;
    slots_.resize(cap);
    mask_ = cap - 1;
    for (const std::string& k : keys) {
      // This must hash a key to the same value as workbenchRow::keyHash gives its row, or contains
      // would probe from the wrong slot and miss it.
      const uint64_t h = keyHash(k);
      size_t i = h & mask_;
      while (slots_[i].key) i = (i + 1) & mask_;
      slots_[i] = {h, &k};
    }
  }
  // Probing stops at the first free slot, which holds because slots are never emptied after
  // construction. An equal hash is confirmed against the key itself, since two different keys may
  // share one.
  bool contains(const workbenchRow& row) const {
    const uint64_t h = row.keyHash();
    for (size_t i = h & mask_; slots_[i].key; i = (i + 1) & mask_) {
      if (slots_[i].hash == h && fileKeyIs(row, *slots_[i].key)) return true;
    }
    return false;
  }

 private:
  // A null key marks a free slot; the hash cannot, because 0 is a possible hash.
  struct Slot {
    uint64_t hash = 0;
    const std::string* key = nullptr;
  };
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

}  // namespace

// Returns the paths in row order, not in the order of the chosen set. Conflicted files are left
// out, and so is a chosen key that no row carries any more, so the result can be shorter than
// gitChosen.
std::vector<std::string> WorkbenchPart::chosenChangePaths() const {
  std::vector<std::string> out;
  out.reserve(gitChosen.size());
  if (!session().gitStatus || gitChosen.empty()) return out;
  const std::vector<model::Change>& changes = session().gitStatus->Changes;
  // One pass over the rows; a row's key is hashed without building it. A
  // file chosen in both groups is one change: it is taken once.
  const ChosenKeys chosen(gitChosen);
  std::vector<bool> taken(changes.size());
  for (const workbenchRow& row : gitRows) {
    // Change is used as an index into the current status, so rows that are not files and indices
    // outside the list are passed over.
    if (!row.file() || row.Change < 0 || static_cast<size_t>(row.Change) >= changes.size()) {
      continue;
    }
    const auto at = static_cast<size_t>(row.Change);
    if (taken[at] || !chosen.contains(row)) continue;
    const model::Change& c = changes[at];
    if (c.Conflict || c.Path.empty()) continue;
    taken[at] = true;
    out.push_back(c.Path);
  }
  return out;
}

// Only asks for confirmation. With two or more keys chosen, path is ignored and the chosen files
// are taken instead.
void WorkbenchPart::requestDiscard(const std::string& path) {
  std::string single = path;
  if (gitChosen.size() >= 2) {
    std::vector<std::string> paths = chosenChangePaths();
    // Everything chosen was conflicted or gone from the list, so there is nothing to confirm;
    // falling back to path would offer a file outside the choice.
    if (paths.empty()) return;
    if (paths.size() >= 2) {
      session().requestConfirm(workbench::ConfirmDiscard{.paths = std::move(paths)});
      return;
    }
    // Two keys can come down to one file, such as a path chosen in both groups or one chosen
    // beside a conflicted file. It then gets the single-file confirmation.
    single = paths.front();
  }
  // The trimmed text serves only for the blank test; the path goes on untrimmed, because spaces
  // can be part of a file name.
  if (base::TrimSpace(single).empty()) return;
  session().requestConfirm(workbench::ConfirmDiscard{.path = single});
}

// The empty path is harmless in the first branch, because requestDiscard reads the chosen files
// once there are two or more. Otherwise the selected file is looked up in the status, and a
// conflicted one is left alone without a message.
void WorkbenchPart::discardSelectedChanges() {
  if (rejectIfBare()) return;
  if (gitChosen.size() > 1) {
    requestDiscard("");
    return;
  }
  if (!session().gitStatus) return;
  for (const model::Change& c : session().gitStatus->Changes) {
    if (c.Path != session().gitSelectedPath()) continue;
    if (!c.Conflict) requestDiscard(c.Path);
    return;
  }
}

void WorkbenchPart::requestDiscardUnstaged() {
  // A running batch blocks a second one from being requested; the name set by beginBatchOp is what
  // batchOp reports until endBatchOp.
  if (rejectIfBare() || !session().batchOp().empty() || !session().gitStatus) return;
  // An unborn branch has no commit yet, so there is no HEAD version to put files back to.
  if (session().gitStatus->Unborn) {
    session().ShowToast(L::WorkbenchDiscardUnstagedUnborn());
    session().refresh();
    return;
  }
  std::vector<std::string> paths;
  // Conflicted files are counted for the confirmation but never enter paths. Three unstaged files
  // and one conflicted give 3 paths and a count of 1; conflicts alone give the "empty" toast.
  int64_t conflicts = 0;
  for (const model::Change& c : session().gitStatus->Changes) {
    if (c.Conflict) {
      ++conflicts;
    } else if (c.Unstaged) {
      paths.push_back(c.Path);
    }
  }
  if (paths.empty()) {
    session().ShowToast(L::WorkbenchDiscardUnstagedEmpty());
    session().refresh();
    return;
  }
  session().requestConfirm(workbench::ConfirmDiscardUnstaged{std::move(paths), conflicts});
}

void WorkbenchPart::discardUnstagedChanges(std::vector<std::string> paths) {
  if (session().RepoRoot().empty() || !session().gitRepo || paths.empty() ||
      !session().services().Discards()) {
    return;
  }
  // Begun only after the guards, because an early return beyond this point would leave the batch
  // marked as running.
  session().beginBatchOp("discard-unstaged");
  const std::string id = session().gitRepo->ID;
  auto result = std::make_shared<model::BatchDiscardResult>();
  session().background(
      "git.discard-unstaged", TaskKind::Normal,
      [discards = session().services().Discards(), id, paths = std::move(paths),
       result](const base::Context& ctx) -> base::Err {
        model::BatchDiscardResult r = discards->BatchDiscard(ctx, id, paths);
        // Err means the batch as a whole failed. Trouble with single files travels in Outcome
        // instead and is reported after the success steps below.
        if (r.Err) return r.Err;
        *result = std::move(r);
        return nullptr;
      },
      [this, id, result](const base::Err& err) {
        // Ended before the repository check, so that the batch is released even when the window
        // now shows another repository.
        session().endBatchOp();
        if (!discardShown(session(), id)) return;
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        clearAfterDiscard(session());
        gitChosen.clear();
        session().setUndoTarget(id, std::move(result->Snapshots));
        session().repoWritten(kDiscardWritten);
        const model::BatchOutcome& o = result->Outcome;
        // Three empty lists mean that no file was touched, skipped or failed, so the toast
        // replaces a batch report with nothing in it.
        if (o.Succeeded.empty() && o.Failed.empty() && o.Skipped.empty()) {
          session().ShowToast(L::WorkbenchDiscardUnstagedEmpty());
          session().refresh();
          return;
        }
        session().reportBatch(std::move(result->Outcome));
      });
}

void WorkbenchPart::discardFiles(std::vector<std::string> paths) {
  // Blank entries are dropped; the others stay as they are: " a.txt" is a
  // file of its own, and trimming it would discard "a.txt" instead.
  std::erase_if(paths, [](const std::string& p) { return base::TrimSpace(p).empty(); });
  if (paths.empty() || session().RepoRoot().empty() || !session().gitRepo ||
      !session().services().Discards()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  auto result = std::make_shared<model::BatchDiscardResult>();
  // Copied before the task's capture moves paths away. It stays empty for several files, which is
  // how the completion tells the two cases apart.
  const std::string one = paths.size() == 1 ? paths.front() : std::string();
  session().background(
      "git.discard", TaskKind::Normal,
      [discards = session().services().Discards(), id, paths = std::move(paths),
       result](const base::Context& ctx) -> base::Err {
        model::BatchDiscardResult r = discards->BatchDiscard(ctx, id, paths);
        if (r.Err) return r.Err;
        *result = std::move(r);
        return nullptr;
      },
      [this, id, one, result](const base::Err& err) {
        if (!discardShown(session(), id)) return;
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        clearAfterDiscard(session());
        gitChosen.clear();
        session().setUndoTarget(id, std::move(result->Snapshots));
        session().repoWritten(kDiscardWritten);
        const model::BatchOutcome& o = result->Outcome;
        // A single file without trouble gets a toast with its name. If it failed or was skipped,
        // it goes through the batch report like several files do, so the reason is not lost.
        if (!one.empty() && o.Failed.empty() && o.Skipped.empty()) {
          session().ShowToast(L::WorkbenchDiscarded(one));
          session().refresh();
          return;
        }
        session().reportBatch(std::move(result->Outcome));
      });
}

// The hunk number only has meaning for the diff on screen, so that diff's fingerprint is copied
// along with it when the task starts. A GitStale error makes finishDiffDiscard reload the diff.
void WorkbenchPart::discardHunk(int hunk) {
  if (!diffDiscardReady(*this) || hunk < 0 || refuseDiffPicks()) return;
  const std::string id = session().gitRepo->ID;
  const std::string path = session().gitSelectedPath();
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.discard-hunk", TaskKind::Normal,
      [discards = session().services().Discards(), id, path, hunk, expected = gitDiff.Fingerprint,
       snap](const base::Context& ctx) -> base::Err {
        auto r = discards->DiscardHunk(ctx, id, path, hunk, expected);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, path, snap](const base::Err& err) {
        // The chosen rows are not cleared here, since a hunk discard does not start from them; the
        // line and plan discards pass true.
        finishDiffDiscard(*this, id, path, err, *snap, false);
      });
}

void WorkbenchPart::discardLine(int hunk, int line) {
  if (!diffDiscardReady(*this) || hunk < 0 || line < 0) return;
  discardLinesGrouped({stageHunkOp{hunk, {line}}});
}

// All groups go to the service in a single DiscardPlan call against one fingerprint. Separate
// calls would each change the file and leave the remaining line numbers pointing at an older diff.
void WorkbenchPart::discardLinesGrouped(std::vector<stageHunkOp> groups) {
  if (!diffDiscardReady(*this) || groups.empty() || refuseDiffPicks()) return;
  const std::string id = session().gitRepo->ID;
  const std::string path = session().gitSelectedPath();
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.discard-lines", TaskKind::Normal,
      [discards = session().services().Discards(), id, path, ops = toDiffOps(groups),
       expected = gitDiff.Fingerprint, snap](const base::Context& ctx) -> base::Err {
        auto r = discards->DiscardPlan(ctx, id, path, ops, expected);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, path, snap](const base::Err& err) {
        finishDiffDiscard(*this, id, path, err, *snap, true);
      });
}

void WorkbenchPart::discardDiffSelection() {
  if (rejectIfBare() || gitDiffStaged) return;
  if (gitDiffChosen.size() > 1) {
    discardDiffChosenRows();
    return;
  }
  // The same hunk or line staging would take: a split row offers its added
  // line before its removed one.
  std::optional<stagePick> pick;
  // A negative cursor turns into a huge value here, so both branches test the sign as well as the
  // upper bound before using it.
  const auto at = static_cast<size_t>(gitDiffSelected);
  if (gitDiffSplit) {
    // gitDiffSelected counts rows of the current layout, so the split rows are rebuilt with the
    // same folded hunks to find the row it means.
    const std::vector<splitRow> rows = buildSplitRows(discardCollapsed(*this), gitDiff);
    if (gitDiffSelected >= 0 && at < rows.size()) pick = stagePickOf(rows[at]);
  } else if (gitDiffSelected >= 0 && at < gitDiffRows().size()) {
    pick = stagePickOf(gitDiffRows()[at]);
  }
  if (!pick) return;
  // A negative line in the pick stands for the whole hunk.
  if (pick->line < 0) {
    discardHunk(pick->hunk);
  } else {
    discardLine(pick->hunk, pick->line);
  }
}

void WorkbenchPart::discardDiffChosenRows() {
  std::vector<stageHunkOp> plan = collectStageOpsFromChosen();
  if (plan.empty() || !diffDiscardReady(*this)) return;
  // An op without lines takes its whole hunk. One op with lines is enough to send the entire plan
  // the other way: {0, {}} with {3, {1, 2}} goes to discardLinesGrouped, and only plans of whole
  // hunks continue below.
  const bool lines =
      std::ranges::any_of(plan, [](const stageHunkOp& op) { return !op.lines.empty(); });
  if (lines) {
    discardLinesGrouped(std::move(plan));
    return;
  }
  // Asked only on this path, because discardLinesGrouped makes the same check itself.
  if (refuseDiffPicks()) return;
  const std::string id = session().gitRepo->ID;
  const std::string path = session().gitSelectedPath();
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.discard-plan", TaskKind::Normal,
      [discards = session().services().Discards(), id, path, ops = toDiffOps(plan),
       expected = gitDiff.Fingerprint, snap](const base::Context& ctx) -> base::Err {
        auto r = discards->DiscardPlan(ctx, id, path, ops, expected);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, path, snap](const base::Err& err) {
        finishDiffDiscard(*this, id, path, err, *snap, true);
      });
}

}  // namespace larkspire::views

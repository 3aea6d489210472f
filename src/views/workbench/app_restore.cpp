// Writing a file's content from a stash or a commit back into the working
// tree, index untouched: confirmed first; the service snapshots every file it
// overwrites, and those snapshots become the undo target.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/stashes/requests.h"
#include "views/workbench/confirms.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A value made only of whitespace counts as missing: "  " trims to empty, so the request functions
// return before any dialog is asked for.
bool blankArg(std::string_view s) {
  return base::TrimSpace(s).empty();
}

// Matches by ID rather than by object, and is false when no repository is open.
bool restoreShown(const SessionPart& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// The shared completion: the undo target, the banner, the toast and the
// reloads of what changed.
void finishRestore(WorkbenchPart& part, const std::string& id, const base::Err& err,
                   std::vector<model::Snapshot> snaps, std::string toast, bool stashes) {
  SessionPart& s = part.session();
  // A result that arrives after the user moved to another repository is dropped whole, errors
  // included, so neither its banner nor its undo target lands on the wrong one.
  if (!restoreShown(s, id)) return;
  // Returning here keeps the existing undo target and lets callers pass whatever their snapshot
  // holder contains after a failed task, since it is never used.
  if (err) {
    s.reportError(err);
    s.refresh();
    return;
  }
  s.setUndoTarget(id, std::move(snaps));
  s.clearError();
  s.ShowToast(std::move(toast));
  // stashes is true for the two stash restores and false for a commit restore.
  s.repoWritten({.index = true, .worktree = true, .stashes = stashes});
  part.loadGitDiff();
  s.refresh();
}

// A revision as the toast names it: trimmed, its first 7 characters.
std::string shortRevision(std::string_view rev) {
  // "a1b2c3d4e5" becomes "a1b2c3d", while a shorter name such as "HEAD" stays whole.
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 7)));
}

}  // namespace

// Writes nothing itself: ref and path travel inside the confirm value, and restoreStashFile does
// the work.
void WorkbenchPart::requestRestoreStashFile(const std::string& ref, const std::string& path) {
  if (blankArg(ref) || blankArg(path)) return;
  session().requestConfirm(workbench::ConfirmRestoreStashFile{.stash = ref, .path = path});
}

void WorkbenchPart::restoreStashFile(const std::string& ref, const std::string& path) {
  if (ref.empty() || path.empty() || !session().gitRepo || !session().services().Stashes()) return;
  // Copied before the task starts, because the open repository can change while it runs; the
  // service call and the completion must both mean this one.
  const std::string id = session().gitRepo->ID;
  // The completion receives only an error, so the snapshot travels through this shared holder: the
  // work fills it on success, the completion reads it.
  auto snap = std::make_shared<model::Snapshot>();
  session().background(
      "git.stash.restore-path", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, ref, path,
       snap](const base::Context& ctx) -> base::Err {
        auto r = stashes->RestoreStashPath(ctx, id, ref, path);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, path, snap](const base::Err& err) {
        // After a failure the holder is still a default snapshot; finishRestore returns before
        // using it.
        finishRestore(*this, id, err, {*snap}, L::WorkbenchStashFileRestored(path), true);
      });
}

void WorkbenchPart::requestRestoreStashFiles(const std::string& ref,
                                             const std::vector<std::string>& paths) {
  if (blankArg(ref) || paths.empty()) return;
  session().requestConfirm(workbench::ConfirmRestoreStashFiles{.stash = ref, .paths = paths});
}

void WorkbenchPart::restoreStashFiles(std::string ref, std::vector<std::string> paths) {
  if (blankArg(ref) || paths.empty() || !session().gitRepo || !session().services().Stashes())
    return;
  const std::string id = session().gitRepo->ID;
  // Built before paths is moved into the task below, after which its size can't be relied on. It
  // counts the paths requested, not the snapshots returned.
  const std::string toast = L::WorkbenchStashFilesRestored(std::to_string(paths.size()));
  auto snaps = std::make_shared<std::vector<model::Snapshot>>();
  session().background(
      "git.stash.restore-paths", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, ref = std::move(ref), paths = std::move(paths),
       snaps](const base::Context& ctx) -> base::Err {
        auto r = stashes->RestoreStashPaths(ctx, id, ref, paths);
        if (!r) return r.error();
        *snaps = std::move(*r);
        return nullptr;
      },
      [this, id, toast, snaps](const base::Err& err) {
        // The stash detail's ticks are spent until its files load again.
        if (!err && restoreShown(session(), id)) {
          // Asked only on success and for the repository still shown; finishRestore's own check
          // comes too late to guard this request.
          session().requests.ask(stashes::FilesRestored{});
        }
        // Every file restored is undone together, not only the last one.
        finishRestore(*this, id, err, std::move(*snaps), toast, true);
      });
}

void WorkbenchPart::requestRestoreCommitFile(const std::string& hash, const std::string& path) {
  if (blankArg(hash) || blankArg(path)) return;
  session().requestConfirm(workbench::ConfirmRestoreCommitFile{.commit = hash, .path = path});
}

void WorkbenchPart::restoreCommitFile(const std::string& hash, const std::string& path) {
  if (hash.empty() || path.empty() || !session().gitRepo || !session().services().Stashes()) return;
  const std::string id = session().gitRepo->ID;
  auto snap = std::make_shared<model::Snapshot>();
  // The completion's toast is built as the task is queued and carries the shortened hash, while
  // the service gets the hash as passed in.
  session().background(
      "git.commit.restore-path", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, hash, path,
       snap](const base::Context& ctx) -> base::Err {
        // Commits go through the stash service too, with the hash as the revision to read path
        // from.
        auto r = stashes->RestoreRevisionPath(ctx, id, hash, path);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, toast = L::WorkbenchCommitFileRestored(path, shortRevision(hash)),
       snap](const base::Err& err) { finishRestore(*this, id, err, {*snap}, toast, false); });
}

}  // namespace larkspire::views

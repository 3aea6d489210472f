// Writing a file's content from a stash or a commit back into the working
// tree, index untouched: confirmed first; the service snapshots every file it
// overwrites, and those snapshots become the undo target.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool blankArg(std::string_view s) {
  return base::TrimSpace(s).empty();
}

bool restoreShown(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

// The shared completion: the undo target, the banner, the toast and the
// reloads of what changed.
void finishRestore(App& app, const std::string& id, const base::Err& err,
                   std::vector<model::Snapshot> snaps, std::string toast, bool stashes) {
  if (!restoreShown(app, id)) return;
  if (err) {
    app.reportError(err);
    app.refresh();
    return;
  }
  app.setUndoTarget(id, std::move(snaps));
  app.clearError();
  app.toastMsg = std::move(toast);
  app.refreshGit();
  app.loadGitDiff();
  if (stashes) app.runOnShownRepo(Command::ReloadStashes);
  app.refresh();
}

// A revision as the toast names it: trimmed, its first 7 characters.
std::string shortRevision(std::string_view rev) {
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 7)));
}

}  // namespace

void WorkbenchPart::requestRestoreStashFile(const std::string& ref, const std::string& path) {
  if (blankArg(ref) || blankArg(path)) return;
  app().confirmStash = ref;
  app().confirmDiscard = path;
  app().requestConfirm("restore-stash-file");
}

void WorkbenchPart::restoreStashFile() {
  const std::string ref = app().confirmStash;
  const std::string path = app().confirmDiscard;
  if (ref.empty() || path.empty() || !app().gitRepo || !app().services.Stashes()) return;
  const std::string id = app().gitRepo->ID;
  auto snap = std::make_shared<model::Snapshot>();
  app().background(
      "git.stash.restore-path", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, ref, path,
       snap](const base::Context& ctx) -> base::Err {
        auto r = stashes->RestoreStashPath(ctx, id, ref, path);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, path, snap](const base::Err& err) {
        finishRestore(app(), id, err, {*snap}, L::WorkbenchStashFileRestored(path), true);
      });
}

void WorkbenchPart::requestRestoreStashFiles(const std::string& ref,
                                             const std::vector<std::string>& paths) {
  if (blankArg(ref) || paths.empty()) return;
  app().confirmStash = ref;
  app().confirmDiscardPaths = paths;
  app().requestConfirm("restore-stash-files");
}

void WorkbenchPart::restoreStashFiles(std::string ref, std::vector<std::string> paths) {
  if (blankArg(ref) || paths.empty() || !app().gitRepo || !app().services.Stashes()) return;
  const std::string id = app().gitRepo->ID;
  const std::string toast = L::WorkbenchStashFilesRestored(std::to_string(paths.size()));
  auto snaps = std::make_shared<std::vector<model::Snapshot>>();
  app().background(
      "git.stash.restore-paths", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, ref = std::move(ref), paths = std::move(paths),
       snaps](const base::Context& ctx) -> base::Err {
        auto r = stashes->RestoreStashPaths(ctx, id, ref, paths);
        if (!r) return r.error();
        *snaps = std::move(*r);
        return nullptr;
      },
      [this, id, toast, snaps](const base::Err& err) {
        // The stash detail's ticks are spent until its files load again.
        if (!err && restoreShown(app(), id)) app().gitStashFileChosen.clear();
        // Every file restored is undone together, not only the last one.
        finishRestore(app(), id, err, std::move(*snaps), toast, true);
      });
}

void WorkbenchPart::requestRestoreCommitFile(const std::string& hash, const std::string& path) {
  if (blankArg(hash) || blankArg(path)) return;
  app().confirmStash = hash;
  app().confirmDiscard = path;
  app().requestConfirm("restore-commit-file");
}

void WorkbenchPart::restoreCommitFile() {
  const std::string hash = app().confirmStash;
  const std::string path = app().confirmDiscard;
  if (hash.empty() || path.empty() || !app().gitRepo || !app().services.Stashes()) return;
  const std::string id = app().gitRepo->ID;
  auto snap = std::make_shared<model::Snapshot>();
  app().background(
      "git.commit.restore-path", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, hash, path,
       snap](const base::Context& ctx) -> base::Err {
        auto r = stashes->RestoreRevisionPath(ctx, id, hash, path);
        if (!r) return r.error();
        *snap = std::move(*r);
        return nullptr;
      },
      [this, id, toast = L::WorkbenchCommitFileRestored(path, shortRevision(hash)),
       snap](const base::Err& err) { finishRestore(app(), id, err, {*snap}, toast, false); });
}

}  // namespace larkspire::views

// The stash detail: the selected stash's file list with its tick boxes, the
// stash-to-branch modal, and the hunk picker with the restore of the picked
// hunks into the work tree (guarded by the diff's fingerprint).

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool shownRepo(const App& app, const std::string& id) {
  return app.gitRepo && app.gitRepo->ID == id;
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

std::vector<MenuItem> StashesPart::stashFileMenu(int row) const {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s || row < 0 || row >= std::ssize(gitStashFiles)) return {};
  const model::CommitFile& f = gitStashFiles[static_cast<size_t>(row)];
  const std::string ref = s->Ref;
  const std::string path = f.Path;
  std::vector<MenuItem> menu = {
      actionItem(L::WorkbenchViewStashFile(), true,
                 [ref, path](App& a) { a.openCommitFile(ref, path); }),
      actionItem(L::WorkbenchRestoreStashFile(), true,
                 [ref, path](App& a) { a.requestRestoreStashFile(ref, path); }),
  };
  if (stashFileTakesHunks(f)) {
    menu.push_back(actionItem(L::WorkbenchStashHunksAction(), true,
                              [ref, path](App& a) { a.openStashHunks(ref, path); }));
  }
  return menu;
}

void StashesPart::closeStashHunks() {
  stashHunksOpen = false;
}

void StashesPart::loadStashFiles() {
  const std::optional<model::Stash> s = selectedStashEntry();
  auto stashes = app().services.Stashes();
  if (!app().gitRepo || !s || !stashes) {
    gitStashFilesLoad.cancel();
    gitStashLoading = false;
    gitStashFiles.clear();
    ++gitStashFilesRevision;
    gitStashFileChosen.clear();
    stashHunksOpen = false;
    stashHunksRef.clear();
    stashHunksPath.clear();
    stashHunksDiff = {};
    stashHunksChosen.clear();
    stashRestoreResult = {};
    return;
  }
  if (!stashHunksRef.empty() && stashHunksRef != s->Ref) {
    stashHunksOpen = false;
    stashHunksRef.clear();
    stashHunksPath.clear();
    stashHunksDiff = {};
    stashHunksChosen.clear();
  }
  if (!stashRestoreResult.Ref.empty() && stashRestoreResult.Ref != s->Ref) stashRestoreResult = {};
  gitStashLoading = true;
  const std::string id = app().gitRepo->ID;
  gitStashFilesLoad.start(
      app(), "git.stash.files", TaskKind::Quiet, id,
      [stashes, id, ref = s->Ref](const base::Context& ctx) {
        return stashes->StashFiles(ctx, id, ref);
      },
      [this](base::Result<std::vector<model::CommitFile>> got) {
        gitStashLoading = false;
        if (!got) {
          app().reportError(got.error());  // the old list stays
        } else {
          gitStashFiles = std::move(*got);
          ++gitStashFilesRevision;
          gitStashFileChosen.assign(gitStashFiles.size(), false);
        }
        app().refresh();
      });
}

std::vector<std::string> StashesPart::chosenStashPaths() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < gitStashFiles.size() && i < gitStashFileChosen.size(); ++i) {
    if (gitStashFileChosen[i]) out.push_back(gitStashFiles[i].Path);
  }
  return out;
}

void StashesPart::requestRestoreChosenStashFiles() {
  const std::optional<model::Stash> s = selectedStashEntry();
  const std::vector<std::string> paths = chosenStashPaths();
  if (!s || paths.empty()) return;
  app().requestRestoreStashFiles(s->Ref, paths);
  app().refresh();
}

// ---- stash to branch ----------------------------------------------------------

void StashesPart::openStashBranch() {
  if (!selectedStashEntry()) return;
  app().stashBranchName.clear();
  stashBranchOpen = true;
  app().refresh();
}

void StashesPart::closeStashBranch() {
  if (stashBranchBusy) return;
  stashBranchOpen = false;
  app().stashBranchName.clear();
  app().refresh();
}

void StashesPart::requestStashBranch() {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s) return;
  if (base::TrimSpace(app().stashBranchName).empty()) {
    app().reportError(
        apperr::New(apperr::codes::Validation, "git.stash.branch", "missing branch name"));
  } else {
    app().selectedStash = s;  // the confirmation names it
    app().requestConfirm("stash-branch");
  }
  app().refresh();
}

void StashesPart::createStashBranch() {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s || stashBranchBusy || !app().gitRepo || !app().services.Stashes()) return;
  const std::string name(base::TrimSpace(app().stashBranchName));
  if (name.empty()) {
    app().reportError(
        apperr::New(apperr::codes::Validation, "git.stash.branch", "missing branch name"));
    app().refresh();
    return;
  }
  stashBranchBusy = true;
  const std::string id = app().gitRepo->ID;
  app().background(
      "git.stash.branch", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, ref = s->Ref, name](const base::Context& ctx) {
        return stashes->StashBranch(ctx, id, ref, name);
      },
      [this, id, name](const base::Err& err) {
        if (!shownRepo(app(), id)) return;
        stashBranchBusy = false;
        if (err) {
          app().reportError(err);  // the modal stays for another name
          app().refresh();
          return;
        }
        app().clearError();
        stashBranchOpen = false;
        app().stashBranchName.clear();
        app().toastMsg = L::WorkbenchStashBranchDone(name);
        // The branch is made and checked out with the stash applied, and
        // the stash dropped.
        app().repoWritten({.refs = true, .index = true, .worktree = true, .stashes = true});
        app().refresh();
      });
  app().refresh();
}

// ---- the hunk picker ------------------------------------------------------------

void StashesPart::openStashHunks(const std::string& rawRef, const std::string& rawPath) {
  if (!app().gitRepo || !app().services.Stashes()) return;
  const std::string ref(base::TrimSpace(rawRef));
  const std::string& path = rawPath;  // a literal file name, never trimmed
  if (ref.empty() || path.empty()) return;
  stashRestoreResult = {};
  stashHunksOpen = true;
  stashHunksRef = ref;
  stashHunksPath = path;
  stashHunksDiff = {};
  stashHunksChosen.clear();
  loadStashHunkDiff();
  app().refresh();
}

void StashesPart::loadStashHunkDiff() {
  if (!app().gitRepo || !app().services.Stashes() || stashHunksRef.empty() ||
      stashHunksPath.empty()) {
    return;
  }
  stashHunksLoading = true;
  const std::string id = app().gitRepo->ID;
  auto diff = std::make_shared<model::Diff>();
  app().background(
      "git.stash.hunks", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, ref = stashHunksRef, path = stashHunksPath,
       diff](const base::Context& ctx) -> base::Err {
        auto got = stashes->StashDiff(ctx, id, ref, path);
        if (!got) return got.error();
        *diff = std::move(*got);
        return nullptr;
      },
      [this, id, ref = stashHunksRef, path = stashHunksPath, diff](const base::Err& err) {
        if (!shownRepo(app(), id) || stashHunksRef != ref || stashHunksPath != path) return;
        stashHunksLoading = false;
        if (err) {
          app().reportError(err);
          stashHunksOpen = false;
        } else {
          stashHunksDiff = std::move(*diff);
          stashHunksChosen.assign(stashHunksDiff.Hunks.size(), true);
        }
        app().refresh();
      });
}

void StashesPart::requestRestoreStashHunks() {
  if (!app().gitRepo || stashHunksRef.empty() || stashHunksPath.empty()) return;
  std::vector<model::DiffOp> ops;
  for (size_t i = 0; i < stashHunksChosen.size() && i < stashHunksDiff.Hunks.size(); ++i) {
    if (stashHunksChosen[i]) ops.push_back(model::DiffOp{static_cast<int64_t>(i), {}});
  }
  if (ops.empty()) {
    app().toastMsg = L::WorkbenchStashSelectionEmpty();
    app().refresh();
    return;
  }
  app().confirmStash = stashHunksRef;
  app().confirmStashPath = stashHunksPath;
  app().confirmStashHunks = static_cast<int64_t>(ops.size());
  app().confirmStashOps = std::move(ops);
  app().confirmStashExpected = stashHunksDiff.Fingerprint;
  app().confirmStashFiles = 1;
  app().requestConfirm("restore-stash-hunks");
  stashHunksOpen = false;
  app().refresh();
}

void StashesPart::runRestoreStashHunks() {
  if (!app().gitRepo || !app().services.Stashes() || app().confirmStash.empty() ||
      app().confirmStashPath.empty() || app().confirmStashOps.empty()) {
    return;
  }
  const std::string id = app().gitRepo->ID;
  const std::string ref = app().confirmStash;
  model::RestoreStashSelectionRequest req;
  model::StashPathSelection sel;
  sel.Path = app().confirmStashPath;
  sel.Whole = false;
  sel.Ops = app().confirmStashOps;
  sel.Expected = app().confirmStashExpected;
  req.Paths.push_back(std::move(sel));
  auto out = std::make_shared<model::RestoreStashSelectionResult>();
  app().background(
      "git.stash.restore-hunks", TaskKind::Normal,
      [stashes = app().services.Stashes(), id, ref, req,
       out](const base::Context& ctx) -> base::Err {
        *out = stashes->RestoreStashSelection(ctx, id, ref, req);
        return out->Err;
      },
      [this, id, ref, out](const base::Err& err) {
        if (!shownRepo(app(), id)) return;
        if (err) {
          const bool stale = apperr::Is(err, apperr::codes::GitStale);
          if (!stale) app().repoWritten({.index = true, .worktree = true});
          reloadStashes();
          if (stale && !stashHunksRef.empty() && !stashHunksPath.empty()) {
            stashHunksOpen = true;
            loadStashHunkDiff();
          }
          app().reportError(err);
          if (apperr::Is(err, apperr::codes::GitConflict) && !out->Conflicts.empty()) {
            app().errorMsg = L::WorkbenchStashRestoreConflict(joined(out->Conflicts, ", "));
          }
          if (!out->Snapshot.ID.empty()) app().setUndoTarget(id, {out->Snapshot});
          app().refresh();
          return;
        }
        app().clearError();
        if (!out->Snapshot.ID.empty()) app().setUndoTarget(id, {out->Snapshot});
        stashRestoreResult = *out;
        if (stashRestoreResult.Ref.empty()) stashRestoreResult.Ref = ref;
        if (out->Files > 0 || out->Skipped.empty()) {
          app().toastMsg = L::WorkbenchStashRestoreHunksDone(std::to_string(out->Hunks), ref,
                                                             std::to_string(out->Files));
        } else {
          app().toastMsg = L::WorkbenchStashRestoreSkipped(std::to_string(out->Skipped.size()));
        }
        stashHunksDiff = {};
        stashHunksChosen.clear();
        app().repoWritten({.index = true, .worktree = true});
        reloadStashes();
        app().refresh();
      });
}

void StashesPart::resetStashes() {
  gitStashesLoad.outdate();
  gitStashCountsLoad.cancel();
  gitStashFilesLoad.cancel();
  gitStashSelectRef.clear();
  gitStashMessage.clear();
  gitStashRestoreIndex = false;
  gitStashFiles.clear();
  ++gitStashFilesRevision;
  gitStashFileChosen.clear();
  gitStashLoading = false;
  stashHunksOpen = false;
  stashHunksRef.clear();
  stashHunksPath.clear();
  stashHunksDiff = {};
  stashHunksChosen.clear();
  stashHunksLoading = false;
  stashRestoreResult = {};
  stashBranchOpen = false;
  stashBranchBusy = false;
}

}  // namespace larkspire::views

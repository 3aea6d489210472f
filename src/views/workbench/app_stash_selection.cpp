// A partial stash from the diff viewer: the chosen hunks and lines of one
// file's unstaged diff move into a new stash; the rest of the work tree and
// the index stay. The service refuses a diff that changed since it was shown.

#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The guard of the diff's stash actions: a repository, a selected file, its
// unstaged side shown and a service.
bool stashReady(const App& app) {
  return app.gitRepo && !app.gitSelectedPath.empty() && !app.gitDiffStaged &&
         app.services.Stashes();
}

}  // namespace

void WorkbenchPart::stashSelectedHunks() {
  if (!stashReady(app())) return;
  std::vector<stageHunkOp> plan;
  if (!gitDiffChosen.empty()) plan = collectStageOpsFromChosen();
  if (plan.empty()) {
    app().toastMsg = L::WorkbenchStashSelectionEmpty();
    app().refresh();
    return;
  }
  requestStashSelection(app().gitSelectedPath, toDiffOps(plan));
}

void WorkbenchPart::stashHunk(int hunk) {
  if (gitDiffChosen.size() >= 2) {
    stashSelectedHunks();
    return;
  }
  if (hunk < 0 || !stashReady(app())) return;
  requestStashSelection(app().gitSelectedPath, {model::DiffOp{hunk, {}}});
}

void WorkbenchPart::requestStashSelection(const std::string& path, std::vector<model::DiffOp> ops) {
  if (path.empty() || ops.empty() || !app().gitRepo) return;
  if (rejectIfBare()) return;
  if (app().gitStatus) {
    for (const model::Change& c : app().gitStatus->Changes) {
      if (c.Path != path) continue;
      if (c.Untracked) {
        app().toastMsg = L::WorkbenchStashSelectionUntracked();
        app().refresh();
        return;
      }
      break;
    }
  }
  // Hunks and lines index the diff shown: one that hides whitespace or
  // cannot be checked against the file is no ground for a patch.
  if (refuseDiffPicks()) return;
  const auto hunks = static_cast<int64_t>(ops.size());
  app().confirmStashPath = path;
  app().confirmStashOps = std::move(ops);
  app().confirmStashExpected = gitDiff.Fingerprint;
  // The create form's message names the stash; without one, a default.
  const std::string typed(base::TrimSpace(app().gitStashMessage));
  app().confirmStashMessage =
      typed.empty() ? L::WorkbenchStashSelectionDefaultMessage(std::to_string(hunks)) : typed;
  app().confirmStashHunks = hunks;
  app().confirmStashFiles = 1;
  app().requestConfirm("stash-selection");
}

void WorkbenchPart::runStashSelection() {
  if (!app().gitRepo || app().confirmStashPath.empty() || app().confirmStashOps.empty() ||
      !app().services.Stashes()) {
    return;
  }
  model::StashSelectionRequest req;
  req.RepoID = app().gitRepo->ID;
  req.Message = app().confirmStashMessage;
  model::StashPathSelection sel;
  sel.Path = app().confirmStashPath;
  sel.Whole = false;
  sel.Ops = app().confirmStashOps;
  sel.Expected = app().confirmStashExpected;
  req.Paths.push_back(std::move(sel));
  auto result = std::make_shared<model::StashSelectionResult>();
  app().background(
      "git.stash.selection", TaskKind::Normal,
      [stashes = app().services.Stashes(), req, result](const base::Context& ctx) -> base::Err {
        auto r = stashes->StashSelection(ctx, req.RepoID, req);
        if (!r) return r.error();
        *result = std::move(*r);
        return nullptr;
      },
      [this, id = req.RepoID, result](const base::Err& err) {
        // The diff, the chosen rows and the status are the shown
        // repository's: another one's result must not touch them.
        if (!app().gitRepo || app().gitRepo->ID != id) return;
        if (handleStaleDiff(err)) return;
        if (err) {
          app().gitOpFailed(err);
          return;
        }
        app().clearError();
        gitDiffChosen.clear();
        app().toastMsg = L::WorkbenchStashSelectionDone(std::to_string(result->Files), result->Ref);
        app().gitStashSelectRef = result->Ref;  // the reloaded list selects the new stash
        app().repoWritten({.index = true, .worktree = true, .stashes = true});
        app().refresh();
      });
}

}  // namespace larkspire::views

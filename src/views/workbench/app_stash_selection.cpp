// A partial stash from the diff viewer: the chosen hunks and lines of one
// file's unstaged diff move into a new stash; the rest of the work tree and
// the index stay. The service refuses a diff that changed since it was shown.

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

// The guard of the diff's stash actions: a repository, a selected file, its
// unstaged side shown and a service.
bool stashReady(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  return s.gitRepo && !s.gitSelectedPath().empty() && !part.gitDiffStaged && s.services().Stashes();
}

}  // namespace

void WorkbenchPart::stashSelectedHunks() {
  if (!stashReady(*this)) return;
  std::vector<stageHunkOp> plan;
  if (!gitDiffChosen.empty()) plan = collectStageOpsFromChosen();
  if (plan.empty()) {
    session().ShowToast(L::WorkbenchStashSelectionEmpty());
    session().refresh();
    return;
  }
  requestStashSelection(session().gitSelectedPath(), toDiffOps(plan));
}

void WorkbenchPart::stashHunk(int hunk) {
  if (gitDiffChosen.size() >= 2) {
    stashSelectedHunks();
    return;
  }
  if (hunk < 0 || !stashReady(*this)) return;
  requestStashSelection(session().gitSelectedPath(), {model::DiffOp{hunk, {}}});
}

void WorkbenchPart::requestStashSelection(const std::string& path, std::vector<model::DiffOp> ops) {
  if (path.empty() || ops.empty() || !session().gitRepo) return;
  if (rejectIfBare()) return;
  if (session().gitStatus) {
    for (const model::Change& c : session().gitStatus->Changes) {
      if (c.Path != path) continue;
      if (c.Untracked) {
        session().ShowToast(L::WorkbenchStashSelectionUntracked());
        session().refresh();
        return;
      }
      break;
    }
  }
  // Hunks and lines index the diff shown: one that hides whitespace or
  // cannot be checked against the file is no ground for a patch.
  if (refuseDiffPicks()) return;
  const auto hunks = static_cast<int64_t>(ops.size());
  workbench::ConfirmStashSelection selection{.path = path,
                                             .ops = std::move(ops),
                                             .expected = gitDiff.Fingerprint,
                                             .hunks = hunks,
                                             .files = 1};
  // The create form's message names the stash; without one, a default.
  selection.message = L::WorkbenchStashSelectionDefaultMessage(std::to_string(hunks));
  session().requests.ask(stashes::MessageFromForm{&selection.message});
  session().requestConfirm(std::move(selection));
}

void WorkbenchPart::runStashSelection(const workbench::ConfirmStashSelection& c) {
  if (!session().gitRepo || c.path.empty() || c.ops.empty() || !session().services().Stashes()) {
    return;
  }
  model::StashSelectionRequest req;
  req.RepoID = session().gitRepo->ID;
  req.Message = c.message;
  model::StashPathSelection sel;
  sel.Path = c.path;
  sel.Whole = false;
  sel.Ops = c.ops;
  sel.Expected = c.expected;
  req.Paths.push_back(std::move(sel));
  auto result = std::make_shared<model::StashSelectionResult>();
  session().background(
      "git.stash.selection", TaskKind::Normal,
      [stashes = session().services().Stashes(), req,
       result](const base::Context& ctx) -> base::Err {
        auto r = stashes->StashSelection(ctx, req.RepoID, req);
        if (!r) return r.error();
        *result = std::move(*r);
        return nullptr;
      },
      [this, id = req.RepoID, result](const base::Err& err) {
        // The diff, the chosen rows and the status are the shown
        // repository's: another one's result must not touch them.
        if (!session().gitRepo || session().gitRepo->ID != id) return;
        if (handleStaleDiff(err)) return;
        if (err) {
          session().gitOpFailed(err);
          return;
        }
        session().clearError();
        gitDiffChosen.clear();
        session().ShowToast(
            L::WorkbenchStashSelectionDone(std::to_string(result->Files), result->Ref));
        // the reloaded list selects the new stash
        session().requests.ask(stashes::SelectOnReload{result->Ref});
        session().repoWritten({.index = true, .worktree = true, .stashes = true});
        session().refresh();
      });
}

}  // namespace larkspire::views

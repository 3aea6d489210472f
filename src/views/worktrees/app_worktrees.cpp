// The Worktrees dialog's state: the filtered list, the reload that selects
// the current worktree again (filed into its repository's memory when it
// lands after a switch), the changes, each one task whose completion is
// dropped when another repository is shown, and the repair dialog.

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/worktrees/confirms.h"
#include "views/worktrees/worktrees_memory.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// Lower-cases byte by byte. The lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char can hold for bytes above 127.
std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The test each completion makes before it touches the dialog. It compares ids and is false when
// no repository is open, so a result landing after a switch or a close is recognised.
bool shownRepo(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// The open repository's id when a change can start: a repository shown and
// not opening, and the worktrees role; else empty.
std::string changeRepoID(const SessionPart& s) {
  // Readiness is tested before gitRepo is dereferenced on the next line. Callers take an empty id
  // as "do nothing".
  if (!s.services().Worktrees() || !s.repoReady()) return {};
  return s.gitRepo->ID;
}

// Sets no action flag: the caller adds Move, Lock, Unlock, Prune or Delete. createWorktree sets
// none of them, which makes the request an add.
model::WorktreeRequest worktreeRequest(const std::string& id, const std::string& path) {
  model::WorktreeRequest req;
  req.RepoID = id;
  req.Path = path;
  return req;
}

}  // namespace

std::vector<int> filterWorktrees(const std::vector<model::WorktreeInfo>& worktrees,
                                 std::string_view query) {
  const std::string q = lower(base::TrimSpace(query));
  std::vector<int> rows;
  rows.reserve(worktrees.size());
  // Positions are pushed in ascending order, so filtered rows keep the list's order. A row number
  // must go through this result before it can index the worktrees.
  for (int i = 0; i < std::ssize(worktrees); ++i) {
    const model::WorktreeInfo& w = worktrees[static_cast<size_t>(i)];
    if (q.empty() || lower(w.Path).contains(q) || lower(w.Branch).contains(q) ||
        lower(w.Head).contains(q)) {
      rows.push_back(i);
    }
  }
  return rows;
}

std::string worktreeParentFolder(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // "/src/wt/" has become "/src/wt" here, so the last slash is at 4 and the parent is "/src".
  // "/wt" gives an empty parent and "wt" has no slash; both return empty.
  const size_t slash = p.rfind('/');
  std::string parent = slash == std::string::npos ? std::string() : p.substr(0, slash);
  if (parent.empty() || parent == "." || parent == "/") return {};
  return parent;
}

std::string worktreeRefLine(const model::WorktreeInfo& w) {
  if (!w.Branch.empty()) return w.Branch;
  // A head shorter than 8 characters is returned whole, and an empty one gives an empty line.
  return w.Head.substr(0, std::min<size_t>(8, w.Head.size()));
}

// The dialog opens at once with the list already held; the reload replaces it when it lands.
void WorktreesPart::openWorktrees() {
  worktreesOpen = true;
  reloadWorktrees();
  session().refresh();
}

// Fills the form before opening. With the branch empty and the new-branch flag off, createWorktree
// sends only the start point. A folder typed earlier stays.
void WorktreesPart::openWorktreeAtCommit(const std::string& hash) {
  gitWorktreeTarget = hash;
  gitWorktreeBranch.clear();
  gitWorktreeNewBranch = false;
  openWorktrees();
}

void WorktreesPart::closeWorktrees() {
  worktreesOpen = false;
  session().refresh();
}

void WorktreesPart::reloadWorktrees() {
  SessionPart& s = session();
  auto worktrees = s.services().Worktrees();
  if (!worktrees || !s.repoReady()) return;
  // Copied now because gitRepo may be another repository when the load lands. The same id serves
  // the read, the load and the filing into memory.
  const std::string id = s.gitRepo->ID;
  gitWorktreesLoad.start(
      s, "git.worktrees", TaskKind::Quiet, id,
      [worktrees, id](const base::Context& ctx) { return worktrees->Worktrees(ctx, id); },
      [this](base::Result<std::vector<model::WorktreeInfo>> got) {
        SessionPart& s = session();
        if (!got) {
          // A failed load keeps the previous list and both selections.
          s.reportError(got.error());
          s.refresh();
          return;
        }
        s.gitWorktrees = std::move(*got);
        // The marked paths belong to the old list. The current row is looked up only after the new
        // list is in place, since selectCurrentWorktree searches gitWorktrees.
        gitWorktreeSelection.clear();
        selectCurrentWorktree();
        s.refresh();
      },
      [this, id](base::Result<std::vector<model::WorktreeInfo>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        if (!got || shownRepo(session(), id)) return;
        // Reached only by a successful load whose repository is no longer shown; a late failure is
        // dropped without a message.
        session().repoMemory.slot<WorktreesMemory>().patch(
            id, [&](WorktreesMemory& m) { m.List = std::move(*got); });
      });
}

std::vector<int> WorktreesPart::filteredWorktreeIndexes() const {
  return filterWorktrees(session().gitWorktrees, gitWorktreeSearch);
}

// The pointer leads into gitWorktrees and dies when that list is replaced or cleared, so callers
// copy what they need before starting work. With filtered rows {0, 3} and row 1 selected, it
// points at worktree 3.
const model::WorktreeInfo* WorktreesPart::selectedWorktree() const {
  const SessionPart& s = session();
  const std::vector<int> rows = filteredWorktreeIndexes();
  const int sel = gitWorktreeSelected;
  if (sel < 0 || sel >= std::ssize(rows)) return nullptr;
  return &s.gitWorktrees[static_cast<size_t>(rows[static_cast<size_t>(sel)])];
}

std::vector<std::string> WorktreesPart::selectedWorktreePaths() const {
  const SessionPart& s = session();
  std::vector<std::string> out;
  // Walks the full list, not the filtered one: a marked worktree hidden by the search is still
  // returned, and a marked path no longer listed is skipped.
  for (const model::WorktreeInfo& w : s.gitWorktrees) {
    if (w.Current || w.Stale || !gitWorktreeSelection.contains(w.Path)) continue;
    out.push_back(w.Path);
  }
  return out;
}

void WorktreesPart::setWorktreeSearch(std::string text) {
  gitWorktreeSearch = std::move(text);
  SessionPart& s = session();
  const int n = static_cast<int>(filteredWorktreeIndexes().size());
  // Row 5 with 3 rows left becomes 2; with no rows left it becomes -1, meaning nothing selected.
  // The row number is kept, not the worktree, so the same row may now stand for another one.
  if (gitWorktreeSelected > n - 1) gitWorktreeSelected = n - 1;
  s.refresh();
}

void WorktreesPart::selectCurrentWorktree() {
  SessionPart& s = session();
  // Set first, so that both a list without a current worktree and a current one hidden by the
  // search end with nothing selected.
  gitWorktreeSelected = -1;
  const auto current =
      std::ranges::find_if(s.gitWorktrees, [](const model::WorktreeInfo& w) { return w.Current; });
  if (current == s.gitWorktrees.end()) return;
  const int index = static_cast<int>(current - s.gitWorktrees.begin());
  const std::vector<int> rows = filteredWorktreeIndexes();
  // Turns the list position into a row: a current worktree at position 2 with rows {0, 2} is row
  // 1.
  if (auto it = std::ranges::find(rows, index); it != rows.end()) {
    gitWorktreeSelected = static_cast<int>(it - rows.begin());
  }
}

void WorktreesPart::runWorktreeChange(std::string_view op, model::WorktreeRequest req,
                                      std::function<void()> done) {
  SessionPart& s = session();
  // Taken before req is moved into the task, because the completion needs it to tell whether the
  // repository is still shown.
  const std::string id = req.RepoID;
  auto worktrees = s.services().Worktrees();
  s.background(
      std::string(op), TaskKind::Normal,
      [worktrees, req = std::move(req)](const base::Context& ctx) {
        return worktrees->Worktree(ctx, req);
      },
      [this, id, done = std::move(done)](const base::Err& err) {
        SessionPart& s = session();
        // Drops the whole outcome, errors included: done would otherwise clear fields or show a
        // toast over another repository.
        if (!shownRepo(s, id)) return;
        if (err) {
          s.reportError(err);
        } else {
          s.clearError();
          // Only success gets here, which is how a failed add or move keeps its form. Pruning and
          // single removal pass an empty function, and calling one would throw, hence the test.
          if (done) done();
          reloadWorktrees();
        }
        s.refresh();
      });
}

void WorktreesPart::createWorktree() {
  SessionPart& s = session();
  const std::string id = changeRepoID(s);
  if (id.empty()) return;
  // The folder goes in untrimmed, as blanks can be part of its name, while the branch and start
  // point below are trimmed.
  model::WorktreeRequest req = worktreeRequest(id, gitWorktreePath);
  if (req.Path.empty()) {
    // An empty folder is answered here with a validation error and no task is started.
    s.reportError(apperr::New(apperr::codes::Validation, "git.worktree", "missing path"));
    s.refresh();
    return;
  }
  req.Branch = trimmed(gitWorktreeBranch);
  req.Target = trimmed(gitWorktreeTarget);
  req.NewBranch = gitWorktreeNewBranch;
  // On failure the form keeps what was typed.
  runWorktreeChange("git.worktree.add", req, [this] {
    gitWorktreePath.clear();
    gitWorktreeBranch.clear();
    gitWorktreeTarget.clear();
    gitWorktreeNewBranch = false;
  });
}

void WorktreesPart::moveWorktree() {
  SessionPart& s = session();
  const model::WorktreeInfo* w = selectedWorktree();
  const std::string id = changeRepoID(s);
  // A folder name is literal: " a" and "a " are folders of their own.
  const std::string& to = gitWorktreeMovePath;
  // The current worktree is never moved from here, and an empty destination starts nothing.
  if (!w || w->Current || id.empty() || to.empty()) return;
  model::WorktreeRequest req = worktreeRequest(id, w->Path);
  req.Move = true;
  req.NewPath = to;
  runWorktreeChange("git.worktree.move", req, [this] {
    gitWorktreeMovePath.clear();
    session().ShowToast(L::WorkbenchWorktreeMoved());
  });
}

void WorktreesPart::toggleWorktreeLock() {
  SessionPart& s = session();
  const model::WorktreeInfo* w = selectedWorktree();
  const std::string id = changeRepoID(s);
  if (!w || id.empty()) return;
  // Read once and captured, so the request and its toast agree on the direction even if the list
  // is replaced while the task runs.
  const bool unlock = w->Locked;
  model::WorktreeRequest req = worktreeRequest(id, w->Path);
  req.Lock = !unlock;
  req.Unlock = unlock;
  if (!unlock) req.Reason = kWorktreeLockReason;
  runWorktreeChange("git.worktree.lock", req, [this, unlock] {
    session().ShowToast(unlock ? L::WorkbenchWorktreeUnlockedToast()
                               : L::WorkbenchWorktreeLockedToast());
  });
}

void WorktreesPart::pruneWorktrees() {
  SessionPart& s = session();
  const std::string id = changeRepoID(s);
  if (id.empty()) return;
  // The path stays empty because pruning concerns the repository as a whole, not one worktree.
  model::WorktreeRequest req = worktreeRequest(id, {});
  req.Prune = true;
  runWorktreeChange("git.worktree.prune", req, {});
}

void WorktreesPart::requestRemoveWorktree() {
  SessionPart& s = session();
  const model::WorktreeInfo* w = selectedWorktree();
  if (!w) return;
  // The current worktree is refused before any question is asked.
  if (w->Current) {
    s.ShowError(L::ErrorsValidation());
    s.refresh();
    return;
  }
  // The question carries the path itself, not a row number, so a later change of selection or
  // filter cannot turn it to another worktree.
  s.requestConfirm(worktrees::ConfirmRemoveWorktree{w->Path});
  s.refresh();
}

void WorktreesPart::removeWorktree(const std::string& path) {
  SessionPart& s = session();
  const std::string id = changeRepoID(s);
  if (id.empty() || path.empty()) return;
  model::WorktreeRequest req = worktreeRequest(id, path);
  req.Delete = true;
  // Local changes in the worktree are lost with it; the removal of several leaves this flag unset.
  req.Force = true;
  runWorktreeChange("git.worktree.remove", req, {});
}

void WorktreesPart::requestRemoveWorktrees(const std::vector<std::string>& paths) {
  // Several means at least two; a shorter list asks nothing.
  if (paths.size() < 2) return;
  SessionPart& s = session();
  s.requestConfirm(worktrees::ConfirmRemoveWorktrees{paths});
  s.refresh();
}

void WorktreesPart::removeWorktrees(const std::vector<std::string>& paths) {
  SessionPart& s = session();
  const std::string id = changeRepoID(s);
  if (id.empty() || paths.empty()) return;
  struct outcome {
    int removed = 0;
  };
  // Shared by the task, which counts, and the completion, which reads. Both lambdas hold it, so it
  // outlives this call.
  auto slot = std::make_shared<outcome>();
  auto worktrees = s.services().Worktrees();
  s.background(
      "git.worktree.remove-many", TaskKind::Normal,
      [worktrees, id, paths, slot](const base::Context& ctx) -> base::Err {
        base::Err first;
        for (const std::string& p : paths) {
          model::WorktreeRequest req = worktreeRequest(id, p);
          req.Delete = true;
          base::Err err = worktrees->Worktree(ctx, req);
          if (err) {
            // Later paths are still tried after a failure, and only the first error is kept. If
            // the second of three fails, removed ends at 2 and that error is returned.
            if (!first) first = err;
          } else {
            ++slot->removed;
          }
        }
        return first;
      },
      [this, id, slot](const base::Err& err) {
        SessionPart& s = session();
        if (!shownRepo(s, id)) return;
        gitWorktreeSelection.clear();
        // The count is shown even when an error follows, since part of the work was done.
        if (slot->removed > 0) {
          s.ShowToast(L::WorkbenchRemoveWorktreesDone(std::to_string(slot->removed)));
        }
        if (err) {
          s.reportError(err);
        } else if (slot->removed > 0) {
          s.clearError();
        }
        // Unlike runWorktreeChange, this reloads after an error too, because some of the worktrees
        // may already be gone.
        reloadWorktrees();
        s.repoWritten({.refs = true});
        s.refresh();
      });
}

void WorktreesPart::openSelectedWorktree() {
  const model::WorktreeInfo* w = selectedWorktree();
  if (!w || w->Current || w->Stale) return;
  // Copied before the request goes out, as w points into a list that showing another repository
  // can replace.
  const std::string path = w->Path;
  worktreesOpen = false;
  session().requests.ask(repos::Open{path});
  session().refresh();
}

void WorktreesPart::openWorktreeTab(const std::string& path) {
  const std::string p = trimmed(path);
  SessionPart& s = session();
  // The shown repository's own root is not asked for again. The comparison is of exact text, so
  // another spelling of the same folder is asked for.
  if (p.empty() || (s.gitRepo && s.gitRepo->Root == p)) return;
  s.requests.ask(repos::Open{p});
}

void WorktreesPart::revealSelectedWorktreeParent() {
  const model::WorktreeInfo* w = selectedWorktree();
  SessionPart& s = session();
  // Only for a stale worktree: its own folder is missing, so the one above it is revealed.
  if (!w || !w->Stale || !s.host()) return;
  const std::string parent = worktreeParentFolder(w->Path);
  if (!parent.empty()) s.host()->Reveal(parent);
}

void WorktreesPart::openWorktreeRepair() {
  const model::WorktreeInfo* w = selectedWorktree();
  if (!w || !w->Stale) return;
  // The recorded path is kept apart from the new one, which starts empty until a folder is given.
  worktreeRepairTarget = w->Path;
  worktreeRepairPath.clear();
  worktreeRepairOpen = true;
  session().refresh();
}

void WorktreesPart::closeWorktreeRepair() {
  // A running repair holds the dialog open; its completion closes it on success and leaves it open
  // on error.
  if (worktreeRepairBusy) return;
  worktreeRepairOpen = false;
  worktreeRepairTarget.clear();
  worktreeRepairPath.clear();
  session().refresh();
}

void WorktreesPart::chooseWorktreeRepairPath() {
  SessionPart& s = session();
  if (!s.host() || worktreeRepairBusy) return;
  base::Result<std::string> got = s.host()->PickFolder(L::WorkbenchWorktreeRepairTitle());
  // A failed or empty answer keeps the path chosen before.
  if (got && !got->empty()) worktreeRepairPath = *got;
  s.refresh();
}

void WorktreesPart::repairWorktree() {
  SessionPart& s = session();
  // A copy, so the repair and its toast name the same folder even if the field changes meanwhile.
  const std::string path = worktreeRepairPath;
  const std::string id = changeRepoID(s);
  if (path.empty() || worktreeRepairBusy || id.empty()) return;
  // Set before the task starts. Until it lands, a second repair, closing the dialog and picking a
  // folder are all turned away.
  worktreeRepairBusy = true;
  auto worktrees = s.services().Worktrees();
  s.background(
      "git.worktree.repair", TaskKind::Normal,
      [worktrees, id, path](const base::Context& ctx) {
        return worktrees->RepairWorktree(ctx, id, path);
      },
      [this, id, path](const base::Err& err) {
        SessionPart& s = session();
        // Returns before the busy flag is touched, because that flag may by now belong to a repair
        // in the repository shown instead.
        if (!shownRepo(s, id)) return;
        worktreeRepairBusy = false;
        if (err) {
          s.reportError(err);  // the dialog stays with its path
        } else {
          s.clearError();
          s.ShowToast(L::WorkbenchWorktreeRepaired(path));
          worktreeRepairOpen = false;
          worktreeRepairTarget.clear();
          worktreeRepairPath.clear();
          reloadWorktrees();
          s.repoWritten({.refs = true});
        }
        s.refresh();
      });
}

void WorktreesPart::resetWorktrees() {
  // A load still running is left alone: its list goes to its repository's
  // memory when it lands.
  static_cast<WorktreesState&>(*this) = WorktreesState{};
  SessionPart& s = session();
  // These three lie outside WorktreesState, so the assignment above does not reach them. The
  // selected row becomes -1 to match the empty list.
  s.gitWorktrees.clear();
  gitWorktreeSelected = -1;
  gitWorktreeSelection.clear();
}

}  // namespace larkspire::views

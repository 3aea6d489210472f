// The stash detail: the selected stash's file list with its tick boxes, the
// stash-to-branch modal, and the hunk picker with the restore of the picked
// hunks into the work tree (guarded by the diff's fingerprint).

#include <memory>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/history/requests.h"
#include "views/session/session_part.h"
#include "views/stashes/confirms.h"
#include "views/stashes/events.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// Completion steps of background work call this first, with the id they captured at the start, so
// that a result landing after a repository switch touches neither the new repository's state nor
// its dialogs.
bool shownRepo(const SessionPart& s, const std::string& id) {
  return s.gitRepo && s.gitRepo->ID == id;
}

// The separator goes in once the output has text: {"a", "b"} with ", " gives "a, b", and an empty
// first part adds no separator.
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += sep;
    out += p;
  }
  return out;
}

}  // namespace

// A row outside gitStashFiles, or no selected stash, gives an empty menu.
std::vector<MenuItem> StashesPart::stashFileMenu(int row) {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s || row < 0 || row >= std::ssize(gitStashFiles)) return {};
  const model::CommitFile& f = gitStashFiles[static_cast<size_t>(row)];
  // Copied as strings because f points into gitStashFiles, which a reload replaces while the menu
  // may still be open.
  const std::string ref = s->Ref;
  const std::string path = f.Path;
  // The items act on what they capture.
  std::vector<MenuItem> menu = {
      actionItem(L::WorkbenchViewStashFile(), true,
                 [this, ref, path]() {
                   session().requests.ask(history::ViewCommitFile{ref, path});
                 }),
      actionItem(L::WorkbenchRestoreStashFile(), true,
                 [this, ref, path]() {
                   session().events.publish(stashes::FileRestoreChosen{ref, path});
                 }),
  };
  if (stashFileTakesHunks(f)) {
    menu.push_back(actionItem(L::WorkbenchStashHunksAction(), true,
                              [this, ref, path]() { openStashHunks(ref, path); }));
  }
  return menu;
}

// Hides the picker but keeps its ref, path, diff and ticks, so a diff load still under way finds
// its target and lands normally.
void StashesPart::closeStashHunks() {
  stashHunksOpen = false;
}

// With nothing to load, the list and all that hangs on it is cleared. Otherwise the old list stays
// until the new one lands, and a failed load leaves it in place.
void StashesPart::loadStashFiles() {
  const std::optional<model::Stash> s = selectedStashEntry();
  auto stashes = session().services().Stashes();
  if (!session().gitRepo || !s || !stashes) {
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
  // The picker belongs to one stash. Reloading the same ref keeps its diff and ticks; with the
  // picker on stash@{1} and the selection moved to stash@{0}, they are dropped.
  if (!stashHunksRef.empty() && stashHunksRef != s->Ref) {
    stashHunksOpen = false;
    stashHunksRef.clear();
    stashHunksPath.clear();
    stashHunksDiff = {};
    stashHunksChosen.clear();
  }
  if (!stashRestoreResult.Ref.empty() && stashRestoreResult.Ref != s->Ref) stashRestoreResult = {};
  gitStashLoading = true;
  const std::string id = session().gitRepo->ID;
  gitStashFilesLoad.start(
      session(), "git.stash.files", TaskKind::Quiet, id,
      [stashes, id, ref = s->Ref](const base::Context& ctx) {
        return stashes->StashFiles(ctx, id, ref);
      },
      [this](base::Result<std::vector<model::CommitFile>> got) {
        gitStashLoading = false;
        if (!got) {
          session().reportError(got.error());  // the old list stays
        } else {
          gitStashFiles = std::move(*got);
          ++gitStashFilesRevision;
          // Ticks match files by index, so they start again unticked with each new list; an old
          // tick at index 2 could otherwise mean a different file.
          gitStashFileChosen.assign(gitStashFiles.size(), false);
        }
        session().refresh();
      });
}

// Ticks {true, false, true} over files a, b, c give a and c. Both lengths bound the loop, so a
// tick list shorter or longer than the file list is never read past its end.
std::vector<std::string> StashesPart::chosenStashPaths() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < gitStashFiles.size() && i < gitStashFileChosen.size(); ++i) {
    if (gitStashFileChosen[i]) out.push_back(gitStashFiles[i].Path);
  }
  return out;
}

// Restores nothing itself: it publishes the ref and the paths ticked at this moment, and later
// changes to the ticks don't alter that request.
void StashesPart::requestRestoreChosenStashFiles() {
  const std::optional<model::Stash> s = selectedStashEntry();
  const std::vector<std::string> paths = chosenStashPaths();
  if (!s || paths.empty()) return;
  session().events.publish(stashes::FilesRestoreChosen{s->Ref, paths});
  session().refresh();
}

// ---- stash to branch
// ----------------------------------------------------------

void StashesPart::openStashBranch() {
  if (!selectedStashEntry()) return;
  stashBranchName.clear();
  stashBranchOpen = true;
  session().refresh();
}

void StashesPart::closeStashBranch() {
  // While the branch is being made the modal can't be closed, so after a failure it is still there
  // with the name typed.
  if (stashBranchBusy) return;
  stashBranchOpen = false;
  stashBranchName.clear();
  session().refresh();
}

void StashesPart::requestStashBranch() {
  const std::optional<model::Stash> s = selectedStashEntry();
  if (!s) return;
  if (base::TrimSpace(stashBranchName).empty()) {
    session().reportError(
        apperr::New(apperr::codes::Validation, "git.stash.branch", "missing branch name"));
  } else {
    // The name goes on as typed; createStashBranch trims it before use.
    session().requestConfirm(
        stashes::ConfirmStashBranch{.stash = s->Ref, .branch = stashBranchName});
  }
  session().refresh();
}

// Works from the confirmed ref and name, not from the selection or the text field, and checks both
// again. stashBranchBusy blocks a second run until the first one lands.
void StashesPart::createStashBranch(const std::string& ref, const std::string& rawName) {
  if (ref.empty() || stashBranchBusy || !session().gitRepo || !session().services().Stashes())
    return;
  const std::string name(base::TrimSpace(rawName));
  if (name.empty()) {
    session().reportError(
        apperr::New(apperr::codes::Validation, "git.stash.branch", "missing branch name"));
    session().refresh();
    return;
  }
  stashBranchBusy = true;
  const std::string id = session().gitRepo->ID;
  session().background(
      "git.stash.branch", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, ref, name](const base::Context& ctx) {
        return stashes->StashBranch(ctx, id, ref, name);
      },
      [this, id, name](const base::Err& err) {
        if (!shownRepo(session(), id)) return;
        stashBranchBusy = false;
        if (err) {
          session().reportError(err);  // the modal stays for another name
          session().refresh();
          return;
        }
        session().clearError();
        stashBranchOpen = false;
        stashBranchName.clear();
        session().ShowToast(L::WorkbenchStashBranchDone(name));
        // The branch is made and checked out with the stash applied, and
        // the stash dropped.
        session().repoWritten({.refs = true, .index = true, .worktree = true, .stashes = true});
        session().refresh();
      });
  session().refresh();
}

// ---- the hunk picker
// ------------------------------------------------------------

void StashesPart::openStashHunks(const std::string& rawRef, const std::string& rawPath) {
  if (!session().gitRepo || !session().services().Stashes()) return;
  const std::string ref(base::TrimSpace(rawRef));
  const std::string& path = rawPath;  // a literal file name, never trimmed
  if (ref.empty() || path.empty()) return;
  // The result of an earlier restore would otherwise stay beside a picker opened for something
  // else.
  stashRestoreResult = {};
  stashHunksOpen = true;
  // Ref and path have to be set before loadStashHunkDiff, which reads them to start the load and
  // compares them again when it lands.
  stashHunksRef = ref;
  stashHunksPath = path;
  // With the old diff and ticks gone, a restore requested before the new diff lands finds no hunks
  // instead of sending picks from another file.
  stashHunksDiff = {};
  stashHunksChosen.clear();
  loadStashHunkDiff();
  session().refresh();
}

void StashesPart::loadStashHunkDiff() {
  if (!session().gitRepo || !session().services().Stashes() || stashHunksRef.empty() ||
      stashHunksPath.empty()) {
    return;
  }
  stashHunksLoading = true;
  const std::string id = session().gitRepo->ID;
  // The work step can return just an error, so the diff travels to the completion step through
  // this shared holder.
  auto diff = std::make_shared<model::Diff>();
  session().background(
      "git.stash.hunks", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, ref = stashHunksRef, path = stashHunksPath,
       diff](const base::Context& ctx) -> base::Err {
        auto got = stashes->StashDiff(ctx, id, ref, path);
        if (!got) return got.error();
        *diff = std::move(*got);
        return nullptr;
      },
      [this, id, ref = stashHunksRef, path = stashHunksPath, diff](const base::Err& err) {
        // If a.txt is opened and then b.txt before the first diff lands, the diff of a.txt is
        // dropped here. The loading flag stays set, because it now stands for b.txt.
        if (!shownRepo(session(), id) || stashHunksRef != ref || stashHunksPath != path) return;
        stashHunksLoading = false;
        if (err) {
          session().reportError(err);
          stashHunksOpen = false;
        } else {
          stashHunksDiff = std::move(*diff);
          // Every hunk starts ticked: a diff of three hunks gives three true entries, and the user
          // unticks what should stay out.
          stashHunksChosen.assign(stashHunksDiff.Hunks.size(), true);
        }
        session().refresh();
      });
}

void StashesPart::requestRestoreStashHunks() {
  if (!session().gitRepo || stashHunksRef.empty() || stashHunksPath.empty()) return;
  std::vector<model::DiffOp> ops;
  for (size_t i = 0; i < stashHunksChosen.size() && i < stashHunksDiff.Hunks.size(); ++i) {
    // An op carries the 0-based index of its hunk: ticks {true, false, true} give ops for hunks 0
    // and 2.
    if (stashHunksChosen[i]) ops.push_back(model::DiffOp{static_cast<int64_t>(i), {}});
  }
  if (ops.empty()) {
    session().ShowToast(L::WorkbenchStashSelectionEmpty());
    session().refresh();
    return;
  }
  // Counted before the request is built, since ops is moved into it ahead of the hunks field and
  // would no longer hold the count.
  const auto hunks = static_cast<int64_t>(ops.size());
  // The fingerprint goes along because hunk indexes mean something only in the diff they were
  // picked from.
  session().requestConfirm(stashes::ConfirmRestoreStashHunks{.stash = stashHunksRef,
                                                             .path = stashHunksPath,
                                                             .ops = std::move(ops),
                                                             .expected = stashHunksDiff.Fingerprint,
                                                             .hunks = hunks,
                                                             .files = 1});
  // Just hidden: ref and path are needed to open the picker again if the restore is refused as
  // stale.
  stashHunksOpen = false;
  session().refresh();
}

void StashesPart::runRestoreStashHunks(const stashes::ConfirmRestoreStashHunks& c) {
  if (!session().gitRepo || !session().services().Stashes() || c.stash.empty() || c.path.empty() ||
      c.ops.empty()) {
    return;
  }
  const std::string id = session().gitRepo->ID;
  const std::string ref = c.stash;
  model::RestoreStashSelectionRequest req;
  model::StashPathSelection sel;
  sel.Path = c.path;
  sel.Whole = false;
  sel.Ops = c.ops;
  sel.Expected = c.expected;
  req.Paths.push_back(std::move(sel));
  // The whole result is shared, not just its error, because the failure branch below also reads
  // the conflicts, the snapshot and the paths.
  auto out = std::make_shared<model::RestoreStashSelectionResult>();
  session().background(
      "git.stash.restore-hunks", TaskKind::Normal,
      [stashes = session().services().Stashes(), id, ref, req,
       out](const base::Context& ctx) -> base::Err {
        *out = stashes->RestoreStashSelection(ctx, id, ref, req);
        return out->Err;
      },
      [this, id, ref, out](const base::Err& err) {
        if (!shownRepo(session(), id)) return;
        if (err) {
          const bool stale = apperr::Is(err, apperr::codes::GitStale);
          // A stale refusal is taken to have changed no files. After other errors the index and
          // work tree are read again, as part of the restore may have been written.
          if (!stale) session().repoWritten({.index = true, .worktree = true});
          reloadStashes();
          // The picker comes back with a freshly loaded diff and all its hunks ticked, so the
          // choice has to be made again against the current content.
          if (stale && !stashHunksRef.empty() && !stashHunksPath.empty()) {
            stashHunksOpen = true;
            loadStashHunkDiff();
          }
          if (apperr::Is(err, apperr::codes::GitConflict)) {
            // Hunks are checked before any is applied and never merged with
            // markers: a refusal leaves nothing in the work tree to resolve.
            session().reportError(err, {.ConflictNothingLeft = true});
            if (!out->Conflicts.empty()) {
              session().ShowError(L::WorkbenchStashRestoreConflict(joined(out->Conflicts, ", ")));
            }
          } else {
            session().reportError(err);
          }
          // A restore that stopped before writing anything leaves nothing to
          // undo, so its snapshot is no undo target.
          if (!out->Snapshot.ID.empty() && !out->Paths.empty()) {
            session().setUndoTarget(id, {out->Snapshot});
          }
          session().refresh();
          return;
        }
        session().clearError();
        if (!out->Snapshot.ID.empty()) session().setUndoTarget(id, {out->Snapshot});
        stashRestoreResult = *out;
        // loadStashFiles drops this result when another stash is selected, but skips one with an
        // empty ref; without the fallback the result would outlive its stash.
        if (stashRestoreResult.Ref.empty()) stashRestoreResult.Ref = ref;
        // No files and two skipped entries give the skipped message with 2. One file restored and
        // one skipped gives the done message, as does a result with neither.
        if (out->Files > 0 || out->Skipped.empty()) {
          session().ShowToast(L::WorkbenchStashRestoreHunksDone(std::to_string(out->Hunks), ref,
                                                                std::to_string(out->Files)));
        } else {
          session().ShowToast(L::WorkbenchStashRestoreSkipped(std::to_string(out->Skipped.size())));
        }
        // The restored picks are spent: with the ticks empty, asking again gives the
        // empty-selection toast until a diff is loaded anew.
        stashHunksDiff = {};
        stashHunksChosen.clear();
        session().repoWritten({.index = true, .worktree = true});
        reloadStashes();
        session().refresh();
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
  // This flag and stashBranchBusy are cleared by hand, because a completion step that finds
  // another repository open returns before clearing its own; a busy flag left set would block
  // closing the branch modal.
  stashHunksLoading = false;
  stashRestoreResult = {};
  stashBranchOpen = false;
  stashBranchBusy = false;
}

}  // namespace larkspire::views

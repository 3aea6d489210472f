// The resolver's operations: loading a file's blocks, the one road of block
// changes with the drafts that follow their blocks, the unmerged card's
// whole-file choice, the whole-file editor, and the change list's
// whole-file resolution. A completion is matched to the screen
// by repository, path and the resolver's open flag.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/requests.h"
#include "views/conflicts/conflicts_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// What a write of the file changes: its bytes and, once resolved, its index entry.
constexpr model::RepoChange kConflictWritten{.index = true, .worktree = true};

// An empty id stands for no repository shown, so a comparison has to rule out two empty ids
// matching.
std::string shownRepoID(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

}  // namespace

// Completions pass the repository id and path they captured at the start, so a result that arrives
// after a switch to another repository or file is dropped. needOpen is false for the whole-file
// editor, whose work also lands while the resolver is closed.
bool ConflictsPart::conflictGuard(const std::string& repoID, const std::string& path,
                                  bool needOpen) const {
  // With no repository shown, an empty captured id would equal the empty shown one; the second
  // test refuses that case.
  if (shownRepoID(session()) != repoID || repoID.empty()) return false;
  if (conflictPath != path) return false;
  return !needOpen || conflictOpen;
}

// Resets the resolver to the new path at once and fills it when the background load ends. Until
// then the block list is empty and conflictBusy holds back block changes.
void ConflictsPart::openConflictBlocks(const std::string& rawPath) {
  // File names are literal: blanks around one are part of it.
  const std::string path = rawPath;
  if (path.empty() || !session().gitRepo || session().gitRepo->Root.empty() ||
      !session().services().Conflicts())
    return;
  conflictOpen = true;
  conflictPath = path;
  // Drafts are matched to blocks by position, so both lists are emptied together; a leftover draft
  // would otherwise sit beside another file's block.
  conflictBlocks.clear();
  conflictDrafts.clear();
  conflictInfo = {};
  conflictResolved = false;
  conflictBusy = true;
  // Asked before the load starts, so the proposals' state already belongs to this path while the
  // blocks are read. The app test relies on it: opening g.txt ends f.txt's running request
  // immediately, and reopening the same file keeps its answer.
  session().requests.ask(conflictai::Prepare{path});
  const std::string repoID = session().gitRepo->ID;
  struct Loaded {
    std::vector<model::ConflictBlock> blocks;
    model::ConflictInfo info;
  };
  // Shared by the worker, which fills it, and the completion, which moves the blocks out of it.
  auto out = std::make_shared<Loaded>();
  session().background(
      "git.conflict.blocks", TaskKind::Normal,
      [conflicts = session().services().Conflicts(), repoID, path,
       out](const base::Context& ctx) -> base::Err {
        auto blocks = conflicts->ConflictBlocks(ctx, repoID, path);
        if (!blocks) return blocks.error();
        auto info = conflicts->ConflictInfo(ctx, repoID, path);
        if (!info) return info.error();
        // Filled only after both reads succeeded, so the completion never sees blocks without
        // their info.
        out->blocks = std::move(*blocks);
        out->info = *info;
        return nullptr;
      },
      [this, repoID, path, out](const base::Err& err) {
        // Freed before the guard: a load whose file is no longer shown must still release the
        // flag, or later changes would be refused.
        conflictBusy = false;
        if (!conflictGuard(repoID, path, true)) return;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        conflictBlocks = std::move(out->blocks);
        conflictInfo = out->info;
        // One empty draft per block, keeping the two lists the same length; applyConflictDraft
        // refuses an index beyond the drafts.
        conflictDrafts.assign(conflictBlocks.size(), std::string());
        // No blocks alone does not mean resolved: a file can be unmerged without any block in its
        // text, and then the whole-file choice is still needed.
        conflictResolved = conflictBlocks.empty() && !conflictInfo.Unmerged;
        // Comes after the load has landed, so the proposals are judged against the file as just
        // read; a digest that differs from the receipt's marks them stale.
        session().requests.ask(conflictai::Recheck{path});
        session().refresh();
      });
}

// The resolver's way into runConflictChange: conflictBusy is the flag and the resolver must still
// be open for the result to land. The toast appears only when the last block is gone; a partial
// result just updates the list.
void ConflictsPart::runConflictUpdate(ConflictWork work) {
  if (conflictBusy) return;
  runConflictChange("git.conflict.update", conflictBusy, true, std::move(work), [this] {
    if (conflictResolved) session().ShowToast(L::WorkbenchConflictResolved());
  });
}

// Runs the work in the background with the repository and path captured here, then adopts its
// result. The completion keeps busy by reference, so it must be a member of this part and not a
// caller's local. Callers test the flag themselves, since this method only sets it. landed runs
// after the result is adopted and may read conflictResolved and conflictBlocks.
void ConflictsPart::runConflictChange(std::string op, bool& busy, bool needOpen, ConflictWork work,
                                      std::function<void()> landed) {
  if (conflictPath.empty() || !session().gitRepo || !session().services().Conflicts()) return;
  busy = true;
  const std::string repoID = session().gitRepo->ID;
  const std::string path = conflictPath;
  // Only the blocks are copied. The drafts are read at completion, so text typed while the write
  // runs is carried over as well.
  const std::vector<model::ConflictBlock> before = conflictBlocks;
  auto out = std::make_shared<model::ConflictResult>();
  session().background(
      std::move(op), TaskKind::Normal,
      [work = std::move(work), repoID, path, out](const base::Context& ctx) -> base::Err {
        auto r = work(ctx, repoID, path);
        if (!r) return r.error();
        *out = std::move(*r);
        return nullptr;
      },
      [this, &busy, needOpen, repoID, path, before, out,
       landed = std::move(landed)](const base::Err& err) {
        // Released on every outcome, ahead of the guard, so a dropped result cannot leave the flag
        // set.
        busy = false;
        if (!conflictGuard(repoID, path, needOpen)) return;
        if (err) {
          // The blocks, drafts and edited text stay for a retry.
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        // The drafts were taken against the blocks the change started from.
        adoptConflictResult(*out, before, conflictDrafts);
        session().requests.ask(conflictai::MarkStale{path});
        landed();
        session().repoWritten(kConflictWritten);
        session().refresh();
      });
}

// A draft follows its block and not its position: with "draft one", an empty draft and "draft
// three", removing the middle block leaves "draft one" and "draft three".
void ConflictsPart::adoptConflictResult(const model::ConflictResult& result,
                                        const std::vector<model::ConflictBlock>& oldBlocks,
                                        const std::vector<std::string>& oldDrafts) {
  // Must come before the blocks are replaced, because the arguments may refer to this part's own
  // lists, as runConflictChange does with conflictDrafts.
  conflictDrafts = carryConflictDrafts(oldBlocks, oldDrafts, result.Blocks);
  conflictBlocks = result.Blocks;
  conflictResolved = result.Resolved;
  // The info describes an unmerged file, so it is dropped on resolution; after a partial change
  // the loaded one stays.
  if (conflictResolved) conflictInfo = {};
}

// The id is copied into the map, so the work does not depend on the block reference, which may
// point into a list that is replaced later.
void ConflictsPart::chooseConflictBlock(const model::ConflictBlock& block,
                                        const std::string& choice) {
  std::map<std::string, std::string> choices = {{block.ID, choice}};
  runConflictUpdate([conflicts = session().services().Conflicts(), choices](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictChoices(ctx, id, path, choices);
  });
}

void ConflictsPart::chooseAllConflictBlocks(const std::string& choice) {
  // The busy test repeats runConflictUpdate's; the empty test keeps a call with no choices from
  // being sent.
  if (conflictBusy || conflictBlocks.empty() || conflictPath.empty()) return;
  std::map<std::string, std::string> choices;
  // All choices go in one service call, so the whole file is one change with one completion.
  for (const model::ConflictBlock& b : conflictBlocks) choices[b.ID] = choice;
  runConflictUpdate([conflicts = session().services().Conflicts(), choices](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictChoices(ctx, id, path, choices);
  });
}

// One block with a side that cannot be edited by hand is enough to make this false; an empty list
// gives true.
bool ConflictsPart::conflictHandEditable() const {
  return std::ranges::all_of(conflictBlocks, [](const model::ConflictBlock& b) {
    // The views:: prefix is needed: inside the class the plain name finds this member, which takes
    // no argument.
    return views::conflictHandEditable(b.Ours) && views::conflictHandEditable(b.Theirs) &&
           views::conflictHandEditable(b.Base);
  });
}

void ConflictsPart::applyConflictDraft(int index, const model::ConflictBlock& block) {
  if (index < 0 || static_cast<size_t>(index) >= conflictDrafts.size()) return;
  const std::string& draft = conflictDrafts[static_cast<size_t>(index)];
  // Trimming only decides whether there is something to send. The draft itself is passed on with
  // its blanks, and one made of blanks alone is ignored.
  if (base::TrimSpace(draft).empty()) return;
  // Bytes that are not text cannot come back through a draft.
  if (!views::conflictHandEditable(block.Ours) || !views::conflictHandEditable(block.Theirs) ||
      !views::conflictHandEditable(block.Base)) {
    return;
  }
  // Prepared before the work starts, so later typing does not change what is being written.
  const std::string text = conflictDraftToSend(draft, conflictBlockCRLF(block));
  runConflictUpdate([conflicts = session().services().Conflicts(), blockID = block.ID, text](
                        const base::Context& ctx, const std::string& id, const std::string& path) {
    return conflicts->ApplyConflictResult(ctx, id, path, blockID, text);
  });
}

// Lines are joined without a leading or trailing break: "a" and then "b" give "a\nb".
void ConflictsPart::appendConflictLine(int index, const std::string& line) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  // Grows the list to reach the index: with one draft and index 2 it becomes three long, the new
  // ones empty.
  if (conflictDrafts.size() <= at) conflictDrafts.resize(at + 1);
  std::string& draft = conflictDrafts[at];
  if (draft.empty()) {
    draft = line;
  } else {
    draft += "\n" + line;
  }
  session().refresh();
}

// Unlike appendConflictLine this requests no refresh, so a caller that needs a redraw has to ask
// for it.
void ConflictsPart::setConflictDraft(int index, const std::string& text) {
  if (index < 0) return;
  const size_t at = static_cast<size_t>(index);
  if (conflictDrafts.size() <= at) conflictDrafts.resize(at + 1);
  conflictDrafts[at] = text;
}

// The whole-file choice returns only an error and no block list, so the completion sets the
// resolved state itself instead of going through runConflictChange.
void ConflictsPart::resolveConflictFromModal(const std::string& choice) {
  if (conflictBusy || conflictPath.empty() || !session().gitRepo ||
      !session().services().Conflicts())
    return;
  conflictBusy = true;
  const std::string repoID = session().gitRepo->ID;
  const std::string path = conflictPath;
  const model::ResolveRequest req{repoID, path, choice};
  session().background(
      "git.conflict.resolve", TaskKind::Normal,
      [conflicts = session().services().Conflicts(), req](const base::Context& ctx) {
        return conflicts->ResolveConflict(ctx, req);
      },
      [this, repoID, path](const base::Err& err) {
        conflictBusy = false;
        if (!conflictGuard(repoID, path, true)) return;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        // Closed only on success; after an error the resolver stays open for another try.
        conflictOpen = false;
        conflictInfo = {};
        conflictResolved = true;
        session().requests.ask(conflictai::MarkStale{path});
        session().ShowToast(L::WorkbenchConflictResolved());
        session().repoWritten(kConflictWritten);
        session().refresh();
      });
}

// Only the flag falls. A load or block change still running then fails conflictGuard, and its
// result is not adopted.
void ConflictsPart::closeConflictBlocks() {
  conflictOpen = false;
}

// ---- the whole-file editor -----------------------------------------------------

void ConflictsPart::setConflictEditorContent(std::string text) {
  // Both properties are read before the text is moved away below.
  conflictEditorCRLF = conflictTextCRLF(text);
  conflictEditorEditable = views::conflictHandEditable(text);
  conflictEditorText = std::move(text);
  // Counts replacements of the whole text; typing through setConflictEditorEdited leaves it alone.
  ++conflictEditorTextRevision;
}

// Refused while the resolver or the editor is busy, so the file is not read in the middle of this
// part's own write. The resolver stays up until the text has arrived, then the two open flags
// swap.
void ConflictsPart::openConflictEditor() {
  if (conflictPath.empty() || conflictBusy || conflictEditorBusy || !session().gitRepo ||
      !session().services().Conflicts()) {
    return;
  }
  conflictEditorBusy = true;
  conflictSides = {};
  const std::string repoID = session().gitRepo->ID;
  const std::string path = conflictPath;
  // No repository rule: the end frees the busy flag whatever is shown, and
  // conflictGuard decides whether the file still belongs on screen.
  conflictEditorLoad.start(
      session(), "git.conflict.file", TaskKind::Normal, "",
      [conflicts = session().services().Conflicts(), repoID,
       path](const base::Context& ctx) -> base::Result<ConflictEditorFile> {
        auto text = conflicts->ConflictFile(ctx, repoID, path);
        if (!text) return std::unexpected(text.error());
        ConflictEditorFile file{.text = std::move(*text), .sides = {}};
        // Without the stages the editor opens without previews.
        if (auto sides = conflicts->ConflictSides(ctx, repoID, path))
          file.sides = std::move(*sides);
        return file;
      },
      [this, repoID, path](base::Result<ConflictEditorFile> got) {
        conflictEditorBusy = false;
        // The resolver need not be open: closing it during the load does not stop the editor from
        // opening for the same file.
        if (!conflictGuard(repoID, path, false)) return;
        if (!got) {
          session().reportError(got.error());
          session().refresh();
          return;
        }
        session().clearError();
        setConflictEditorContent(std::move(got->text));
        conflictSides = std::move(got->sides);
        conflictEditorOpen = true;
        conflictOpen = false;
        session().refresh();
      });
}

// Saves the stored text, not the form shown without carriage returns. needOpen is false because
// opening the editor closed the resolver, and the guard would otherwise drop every save. A missing
// service is caught in runConflictChange before the work can run.
void ConflictsPart::saveConflictEditor() {
  if (conflictEditorBusy) return;
  auto conflicts = session().services().Conflicts();
  runConflictChange(
      "git.conflict.file.save", conflictEditorBusy, false,
      [conflicts, text = conflictEditorText](const base::Context& ctx, const std::string& repoID,
                                             const std::string& path) {
        return conflicts->SaveConflictFile(ctx, repoID, path, text);
      },
      [this] {
        // Reached only after a successful save, so an error leaves the editor open with its text.
        // The count in the partial message is that of the blocks just adopted.
        conflictEditorOpen = false;
        conflictOpen = true;
        session().ShowToast(conflictResolved ? L::WorkbenchConflictResolved()
                                             : L::WorkbenchConflictEditorPartial(
                                                   std::to_string(conflictBlocks.size())));
      });
}

// Goes back to the resolver with the blocks it already had, without a reload; closeConflictEditor
// leaves both closed.
void ConflictsPart::cancelConflictEditor() {
  conflictEditorOpen = false;
  conflictOpen = true;
  session().refresh();
}

void ConflictsPart::closeConflictEditor() {
  conflictEditorOpen = false;
}

// For a CRLF file, "a\r\nb" is shown as "a\nb", and setConflictEditorEdited turns it back before
// it is stored.
std::string ConflictsPart::conflictEditorShown() const {
  return conflictEditorCRLF ? conflictWithoutCR(conflictEditorText) : conflictEditorText;
}

void ConflictsPart::setConflictEditorEdited(const std::string& shown) {
  // Text that cannot be edited by hand keeps its loaded bytes, so a save writes them unchanged.
  if (!conflictEditorHandEditable()) return;
  conflictEditorText = conflictEditorCRLF ? conflictWithCRLF(shown) : shown;
}

// Decided when the content was last set as a whole, not recomputed for each edit.
bool ConflictsPart::conflictEditorHandEditable() const {
  return conflictEditorEditable;
}

bool ConflictsPart::conflictEditorSideUsable() const {
  // A side cut at the preview's size would lose the rest of it when saved.
  return !conflictEditorBusy && !conflictSides.Truncated && !conflictSides.Binary;
}

void ConflictsPart::useConflictEditorSide(bool ours) {
  if (!conflictEditorSideUsable()) return;
  const std::string& side = ours ? conflictSides.Ours : conflictSides.Theirs;
  // An empty side is ignored, so a side that is missing or was not loaded cannot wipe the editor's
  // text.
  if (side.empty()) return;
  // Replaces everything in the editor, edits included, but nothing reaches the file until it is
  // saved.
  setConflictEditorContent(side);
  session().refresh();
}

// ---- the change list -------------------------------------------------------------

void ConflictsPart::resolveConflictPath(const std::string& path, const std::string& choice) {
  // Works on the given path alone and leaves the resolver's path, blocks and busy flag untouched,
  // which is why its completion checks only the repository.
  if (!session().gitRepo || path.empty() || !session().services().Conflicts()) return;
  const model::ResolveRequest req{session().gitRepo->ID, path, choice};
  session().background(
      "git.conflict.resolve", TaskKind::Normal,
      [conflicts = session().services().Conflicts(), req](const base::Context& ctx) {
        return conflicts->ResolveConflict(ctx, req);
      },
      [this, repoID = req.RepoID](const base::Err& err) {
        // A result for a repository no longer shown does not land.
        if (shownRepoID(session()) != repoID) return;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        session().restoreSnapshotNotice(base::Time::Now());
        session().repoWritten(kConflictWritten);
        session().refresh();
      });
}

void ConflictsPart::resetConflicts() {
  // Cancelled first, so a load started for the old state does not fill the fresh one.
  conflictEditorLoad.cancel();
  // The counter outlives the reset: at 7 it goes on to 8 instead of restarting, so a revision
  // already seen is not taken for the new, empty text.
  const uint64_t revision = conflictEditorTextRevision;
  static_cast<ConflictsState&>(*this) = ConflictsState{};
  conflictEditorTextRevision = revision + 1;
}

}  // namespace larkspire::views

// The three-way editor's operations: opening a file, moving between its
// blocks, the block choices and the hand-written result, staging and the
// whole-file sides. Every completion first ends the busy state, then drops
// a result whose repository, path or open dialog has changed meanwhile.

#include <map>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "model/repo_change.h"
#include "views/conflictai/requests.h"
#include "views/conflicts/requests.h"
#include "views/session/session_part.h"
#include "views/threeway/threeway_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// What a write of the file changes: its bytes and, once resolved, its index entry.
constexpr model::RepoChange kConflictWritten{.index = true, .worktree = true};

// Without a repository this gives an empty id, which differs from the id a running operation
// captured, so its late result is dropped.
std::string shownRepoID(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

// One raw text is enough to rule out hand editing. The sides stay default when the file has no
// blocks, since openThreeWay does not read them then.
bool rawBytesIn(const model::ConflictSides& sides,
                const std::vector<model::ConflictBlock>& blocks) {
  for (const std::string* s : {&sides.Base, &sides.Ours, &sides.Theirs}) {
    if (threeWayRawBytes(*s)) return true;
  }
  for (const model::ConflictBlock& b : blocks) {
    if (threeWayRawBytes(b.Ours) || threeWayRawBytes(b.Theirs) || threeWayRawBytes(b.Base)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Guards the completions: the editor must still be open, on the same path, in the repository with
// the same id. Closing the editor is therefore enough to make a late result be ignored.
bool ThreeWayPart::threeWayCurrent(const std::string& repoID, const std::string& path) const {
  return threeWayOpen && threeWayPath == path && shownRepoID(session()) == repoID;
}

// Has to run after every change of the blocks, the selection or the split side lines, because
// threeWayRanges is derived from all three and would otherwise point at the wrong lines.
void ThreeWayPart::relocateThreeWay() {
  for (ThreeWaySide side : {ThreeWaySide::Ours, ThreeWaySide::Theirs, ThreeWaySide::Base}) {
    const auto i = static_cast<size_t>(side);
    threeWayRanges[i] =
        threeWaySelectedRange(threeWaySideLines[i], threeWayBlocks, threeWaySelected, side);
  }
  ++threeWayLayout;
}

// Both counters carry on through the reset instead of returning to 0: a layout of 7 becomes 8.
// Code that remembers the last number it saw thus notices the change, where a restart could reach
// the same number again.
void ThreeWayPart::resetThreeWay() {
  threeWayLoad.cancel();
  const uint64_t layout = threeWayLayout;
  const uint64_t sides = threeWaySidesRevision;
  // The cast limits the assignment to the ThreeWayState base, so threeWayLoad and the session link
  // keep their values.
  static_cast<ThreeWayState&>(*this) = ThreeWayState{};
  threeWayLayout = layout + 1;
  threeWaySidesRevision = sides + 1;
}

// Resets the editor, marks it open and busy, then reads the blocks, index info and sides in one
// load whose completion fills the state. The path is copied first because rawPath may refer to
// threeWayPath, which the reset empties.
void ThreeWayPart::openThreeWay(const std::string& rawPath) {
  // File names are literal: blanks around one are part of it.
  const std::string path = rawPath;
  if (path.empty() || !session().gitRepo || session().gitRepo->Root.empty() ||
      !session().services().Conflicts())
    return;
  // Comes before the fields below are set, since it would wipe them.
  resetThreeWay();
  // The editor takes the place of the block resolver and the whole-file editor.
  session().requests.ask(conflicts::Close{});
  threeWayOpen = true;
  threeWayPath = path;
  threeWayBusy = true;
  session().requests.ask(conflictai::Prepare{path});
  const std::string id = session().gitRepo->ID;
  // The read works on captured copies and fills its own threeWayLoaded; the members are written
  // only in the completion, so a read that fails halfway leaves no partial state behind.
  threeWayLoad.start(
      session(), "git.conflict.threeway", TaskKind::Normal, id,
      [conflicts = session().services().Conflicts(), id,
       path](const base::Context& ctx) -> base::Result<threeWayLoaded> {
        threeWayLoaded got;
        auto blocks = conflicts->ConflictBlocks(ctx, id, path);
        if (!blocks) return std::unexpected(blocks.error());
        got.blocks = std::move(*blocks);
        auto info = conflicts->ConflictInfo(ctx, id, path);
        if (!info) return std::unexpected(info.error());
        got.info = *info;
        if (!got.blocks.empty()) {
          auto sides = conflicts->ConflictSides(ctx, id, path);
          if (!sides) return std::unexpected(sides.error());
          got.sides = std::move(*sides);
        }
        return got;
      },
      [this, id, path](base::Result<threeWayLoaded> got) {
        threeWayBusy = false;
        if (!threeWayCurrent(id, path)) return;
        if (!got) {
          // There is nothing to show after a failed read, so the editor closes and only the error
          // remains.
          threeWayOpen = false;
          session().reportError(got.error());
          session().refresh();
          return;
        }
        session().clearError();
        threeWayBlocks = std::move(got->blocks);
        threeWayInfo = got->info;
        threeWaySides = std::move(got->sides);
        threeWayDrafts.assign(threeWayBlocks.size(), std::string());
        // No blocks and no unmerged entry means nothing is left to resolve. No blocks with an
        // unmerged entry is still a conflict, one that is settled by choosing a whole side.
        threeWayResolved = threeWayBlocks.empty() && !threeWayInfo.Unmerged;
        // Taken together, the first and last conditions make every file without blocks read-only;
        // a file with blocks is read-only only when its sides are binary.
        threeWayReadOnly = threeWayResolved || threeWaySides.Binary ||
                           (threeWayBlocks.empty() && threeWayInfo.Unmerged);
        threeWayRawText = rawBytesIn(threeWaySides, threeWayBlocks);
        threeWaySideLines[size_t(ThreeWaySide::Ours)] = splitThreeWayLines(threeWaySides.Ours);
        threeWaySideLines[size_t(ThreeWaySide::Theirs)] = splitThreeWayLines(threeWaySides.Theirs);
        threeWaySideLines[size_t(ThreeWaySide::Base)] = splitThreeWayLines(threeWaySides.Base);
        ++threeWaySidesRevision;
        threeWaySelected = 0;
        threeWayJump = !threeWayBlocks.empty();
        // Needs the blocks, the split lines and the selection set above, as it searches the lines
        // for the selected block.
        relocateThreeWay();
        session().requests.ask(conflictai::Recheck{path});
        session().refresh();
      },
      // Dropped for another repository: the busy state still ends, unless a
      // newer open runs.
      [this](base::Result<threeWayLoaded>) {
        // A newer open sets threeWayBusy for itself, and clearing the flag here would show that
        // open as finished while it still reads.
        if (!threeWayLoad.running()) threeWayBusy = false;
      });
  session().refresh();
}

// Keeps the path, blocks and drafts; only the open flag and the view modes are cleared. A load or
// change still running ends its busy state later, and threeWayCurrent then rejects its result.
void ThreeWayPart::closeThreeWay() {
  threeWayOpen = false;
  threeWayBlockOnly = false;
  threeWayJump = false;
  ++threeWayLayout;
  session().refresh();
}

// An index out of range is ignored. Drafts are stored per block, so moving away from a block keeps
// what was typed for it.
void ThreeWayPart::selectThreeWayBlock(int i) {
  if (i < 0 || i >= std::ssize(threeWayBlocks)) return;
  threeWaySelected = i;
  threeWayJump = true;
  threeWayFocusResult = false;
  relocateThreeWay();
  session().refresh();
}

void ThreeWayPart::threeWayNext() {
  const int n = static_cast<int>(threeWayBlocks.size());
  if (n == 0) return;
  // Wraps past the end: with 3 blocks and the last selected, (2 + 1) % 3 gives 0.
  selectThreeWayBlock((threeWaySelected + 1) % n);
}

void ThreeWayPart::threeWayPrev() {
  const int n = static_cast<int>(threeWayBlocks.size());
  if (n == 0) return;
  // Adding n keeps the dividend from going negative: from block 0 of 3, (0 - 1 + 3) % 3 gives 2.
  // Without it C++ yields -1, which selectThreeWayBlock ignores, and the step back would do
  // nothing.
  selectThreeWayBlock((threeWaySelected - 1 + n) % n);
}

// The pointer leads into threeWayBlocks and is valid only until that list is replaced, as
// adoptThreeWayResult and a new open do. Copy what is needed before starting background work.
const model::ConflictBlock* ThreeWayPart::threeWayBlock() const {
  if (threeWaySelected < 0 || threeWaySelected >= std::ssize(threeWayBlocks)) return nullptr;
  return &threeWayBlocks[static_cast<size_t>(threeWaySelected)];
}

// The pointer leads into threeWayDrafts, so a later call that grows the list can invalidate it.
std::string* ThreeWayPart::threeWayDraft() {
  if (!threeWayBlock()) return nullptr;
  const auto i = static_cast<size_t>(threeWaySelected);
  if (threeWayDrafts.size() <= i) threeWayDrafts.resize(i + 1);
  return &threeWayDrafts[i];
}

// Being const, it cannot grow the list as threeWayDraft does; a missing slot reads as an empty
// draft.
std::string ThreeWayPart::threeWayDraftValue() const {
  const auto i = static_cast<size_t>(threeWaySelected);
  if (!threeWayBlock() || i >= threeWayDrafts.size()) return {};
  return threeWayDrafts[i];
}

// With no block selected the text is dropped, as there is no slot to hold it.
void ThreeWayPart::setThreeWayDraft(std::string text) {
  if (std::string* d = threeWayDraft()) *d = std::move(text);
  session().refresh();
}

// Wider than threeWayCanUseBase: a base stage in the index is enough to show the column, but not
// to offer it as a choice for the block.
bool ThreeWayPart::threeWayShowsBase() const {
  const model::ConflictBlock* b = threeWayBlock();
  return b && (b->HasBase || !b->BaseLabel.empty() || threeWayInfo.Base);
}

bool ThreeWayPart::threeWayCanUseBase() const {
  const model::ConflictBlock* b = threeWayBlock();
  return b && (b->HasBase || !b->BaseLabel.empty());
}

bool ThreeWayPart::threeWayCanEdit() const {
  return !threeWayReadOnly && !threeWayRawText && threeWayBlock();
}

// Drafts are matched by block ID because positions shift once a block is resolved. With old blocks
// a, b, c and b resolved, the new list is a, c: the draft of c moves from slot 2 to slot 1, and a
// block with a new ID starts with an empty draft.
void ThreeWayPart::adoptThreeWayResult(const model::ConflictResult& result,
                                       const std::vector<model::ConflictBlock>& oldBlocks,
                                       const std::vector<std::string>& oldDrafts) {
  threeWayBlocks = result.Blocks;
  threeWayResolved = result.Resolved;
  if (result.Resolved) {
    threeWayInfo = {};
    threeWayReadOnly = true;
    threeWayBlockOnly = false;
    threeWayDrafts.clear();
    threeWaySelected = 0;
    session().ShowToast(L::WorkbenchConflictResolved());
  } else {
    std::vector<std::string> drafts(threeWayBlocks.size());
    for (size_t i = 0; i < threeWayBlocks.size(); ++i) {
      for (size_t j = 0; j < oldBlocks.size(); ++j) {
        if (oldBlocks[j].ID != threeWayBlocks[i].ID) continue;
        if (j < oldDrafts.size()) drafts[i] = oldDrafts[j];
        break;
      }
    }
    threeWayDrafts = std::move(drafts);
    // If the last of three blocks was selected (2) and two remain, the selection becomes 1. The
    // list can also be empty without the file being resolved, hence the 0.
    if (threeWaySelected >= std::ssize(threeWayBlocks)) {
      threeWaySelected = threeWayBlocks.empty() ? 0 : static_cast<int>(threeWayBlocks.size()) - 1;
    }
    threeWayJump = true;
  }
  // Runs for both outcomes, after the blocks and the selection have settled; with no blocks left
  // it replaces the old ranges.
  relocateThreeWay();
  // The file no longer is the one any proposals were made for.
  session().requests.ask(conflictai::MarkStale{threeWayPath});
  session().repoWritten(kConflictWritten);
}

// Dereferences gitRepo unchecked, so callers test it first. The id and path are copied at the
// start, so the work and the completion refer to the same file even if the editor moves on
// meanwhile.
void ThreeWayPart::runThreeWayChange(std::string op, ThreeWayWork work,
                                     std::function<void()> landed) {
  threeWayBusy = true;
  const std::string id = session().gitRepo->ID;
  const std::string path = threeWayPath;
  session().background(
      std::move(op), TaskKind::Normal,
      [work = std::move(work), id, path](const base::Context& ctx) { return work(ctx, id, path); },
      [this, id, path, landed = std::move(landed)](const base::Err& err) {
        threeWayBusy = false;
        if (!threeWayCurrent(id, path)) return;
        if (err) {
          session().reportError(err);
        } else {
          session().clearError();
          landed();
        }
        session().refresh();
      });
  session().refresh();
}

// The work and the landed callback are separate closures, so they share the result through a
// pointer. landed runs only after a null error, by which time the work has filled it. The old
// blocks and drafts are copies from the start of the change.
void ThreeWayPart::runThreeWayBlockChange(std::string op, ThreeWayBlockWork work) {
  auto result = std::make_shared<model::ConflictResult>();
  runThreeWayChange(
      std::move(op),
      [work = std::move(work), result](const base::Context& ctx, const std::string& id,
                                       const std::string& path) -> base::Err {
        auto got = work(ctx, id, path);
        if (!got) return got.error();
        *result = std::move(*got);
        return nullptr;
      },
      [this, result, oldBlocks = threeWayBlocks, oldDrafts = threeWayDrafts] {
        adoptThreeWayResult(*result, oldBlocks, oldDrafts);
      });
}

// Sends a map with one entry, the selected block's ID and its choice, so the other blocks are not
// decided by this call. An unknown choice does nothing and reports no error.
void ThreeWayPart::chooseThreeWayBlock(const std::string& choice) {
  const model::ConflictBlock* b = threeWayBlock();
  if (threeWayBusy || threeWayReadOnly || !b || !session().gitRepo ||
      !session().services().Conflicts())
    return;
  if (choice != "ours" && choice != "theirs" && choice != "both" && choice != "base") return;
  // A block without a base section takes no "base", even when the index
  // holds a base stage; its button is disabled.
  if (choice == "base" && !threeWayCanUseBase()) return;
  runThreeWayBlockChange(
      "git.conflict.threeway.choice",
      [conflicts = session().services().Conflicts(),
       choices = std::map<std::string, std::string>{{b->ID, choice}}](
          const base::Context& ctx, const std::string& id, const std::string& path) {
        return conflicts->ApplyConflictChoices(ctx, id, path, choices);
      });
}

// Writes the selected block's draft as its result. The block's ID and the converted text are
// copied into the work, because b points into a list that can be replaced while the work runs.
void ThreeWayPart::applyThreeWayDraft() {
  const model::ConflictBlock* b = threeWayBlock();
  if (threeWayBusy || !threeWayCanEdit() || !b || !session().gitRepo ||
      !session().services().Conflicts())
    return;
  const auto slot = static_cast<size_t>(threeWaySelected);
  if (slot >= threeWayDrafts.size()) return;
  const std::string draft = threeWayDrafts[slot];
  // Trimming serves only this test: a draft of nothing but blanks is not applied, while other
  // drafts keep their surrounding blanks.
  if (base::TrimSpace(draft).empty()) return;
  runThreeWayBlockChange(
      "git.conflict.threeway.result",
      [conflicts = session().services().Conflicts(), blockID = b->ID,
       text = threeWayDraftForFile(draft, threeWayBlockCRLF(*b))](
          const base::Context& ctx, const std::string& id, const std::string& path) {
        return conflicts->ApplyConflictResult(ctx, id, path, blockID, text);
      });
}

// Only raises the focus flag; selecting another block lowers it again.
void ThreeWayPart::threeWayEditResult() {
  if (!threeWayCanEdit()) return;
  threeWayFocusResult = true;
  session().refresh();
}

// Does not look at threeWayReadOnly: a file without blocks is read-only by definition, yet it is
// the one that can be staged.
bool ThreeWayPart::threeWayCanStage() const {
  return !threeWayBusy && !threeWayPath.empty() && threeWayBlocks.empty() && !threeWayInfo.Unmerged;
}

// Goes through the staging service instead of the conflict service, and leaves the editor open on
// the file when it lands.
void ThreeWayPart::stageThreeWayFile() {
  if (!threeWayCanStage() || !session().gitRepo || !session().services().Staging()) return;
  runThreeWayChange(
      "git.conflict.threeway.stage",
      [staging = session().services().Staging()](const base::Context& ctx, const std::string& id,
                                                 const std::string& path) {
        model::StageRequest req;
        req.RepoID = id;
        req.Path = path;
        req.Hunk = -1;
        return staging->Stage(ctx, req);
      },
      [this] {
        session().ShowToast(L::WorkbenchConflictResolved());
        session().repoWritten(kConflictWritten);
      });
}

// Has no read-only check, since binary files and unmerged files without blocks are resolved this
// way. "both" and "base" are choices for a block and are ignored here.
void ThreeWayPart::resolveThreeWaySide(const std::string& side) {
  if (threeWayBusy || threeWayPath.empty() || !session().gitRepo ||
      !session().services().Conflicts())
    return;
  if (side != "ours" && side != "theirs") return;
  runThreeWayChange(
      "git.conflict.threeway.side",
      [conflicts = session().services().Conflicts(), side](
          const base::Context& ctx, const std::string& id, const std::string& path) {
        return conflicts->ResolveConflict(ctx, model::ResolveRequest{id, path, side});
      },
      [this] {
        // Cleared only once the change has landed: threeWayCurrent requires an open editor, so
        // closing it at the start would make the completion drop its own result. threeWayPath
        // stays set for the request below.
        threeWayOpen = false;
        threeWayResolved = true;
        session().requests.ask(conflictai::MarkStale{threeWayPath});
        session().ShowToast(L::WorkbenchConflictResolved());
        session().repoWritten(kConflictWritten);
      });
}

// Hands the same path over to the block resolver and closes this editor, so a change still running
// here no longer reports its outcome.
void ThreeWayPart::openThreeWayBlocks() {
  threeWayOpen = false;
  const std::string path = threeWayPath;
  // The block resolver registers this command when it is built.
  session().requests.ask(conflicts::OpenBlocks{path});
  session().refresh();
}

// The blocks and the selection stay the same, so the ranges still hold and raising threeWayLayout
// is enough; relocateThreeWay is not needed.
void ThreeWayPart::threeWayJumpToBlock() {
  threeWayBlockOnly = true;
  threeWayJump = true;
  ++threeWayLayout;
  session().refresh();
}

// The jump is requested again because the selected block sits elsewhere once the whole file is
// laid out.
void ThreeWayPart::threeWayWholeFile() {
  threeWayBlockOnly = false;
  threeWayJump = true;
  ++threeWayLayout;
  session().refresh();
}

}  // namespace larkspire::views

#pragma once

// The three-way conflict editor: one conflicted file as the Ours, Theirs and
// base columns, walked one conflict block at a time. Each choice or applied
// result rewrites the file through the conflict operations of the Git
// service, which stage the file once no block is left. A file without
// markers that Git still lists as unmerged, or whose stages are binary, is
// shown as a card that resolves the whole file by side.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/conflict.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kThreeWayDialog{"ThreeWay"};

// ---- pure helpers (threeway_rows.cpp) -------------------------------------------

// At most this many lines of a side are laid out in a column.
inline constexpr int ThreeWayMaxLines = 2000;

enum class ThreeWaySide { Ours = 0, Theirs = 1, Base = 2 };

// Where the selected block lies in a side's lines: [start, end), 0-based.
struct ThreeWayRange {
  int start = 0;
  int end = 0;
  bool found = false;
  bool operator==(const ThreeWayRange&) const = default;
};

// text split at "\n" (a trailing "\n" gives a last, empty line).
std::vector<std::string> splitThreeWayLines(std::string_view text);

// The block's text on one side.
const std::string& threeWayBlockSide(const model::ConflictBlock& block, ThreeWaySide side);

// The first j >= from where sideLines[j, j + n) equal wanted (exact,
// case-sensitive); -1 when there is none.
int threeWayFindRangeFrom(const std::vector<std::string>& sideLines,
                          const std::vector<std::string>& wanted, int from);

// The selected block's lines in a side. The blocks before it are located
// first, each search starting after the previous hit, so a block whose
// lines repeat earlier in the file is found at its own place; a block with
// an empty side text is not found.
ThreeWayRange threeWaySelectedRange(const std::vector<std::string>& sideLines,
                                    const std::vector<model::ConflictBlock>& blocks, int selected,
                                    ThreeWaySide side);

// "—" for a text that is empty after trimming, else the text.
std::string threeWayOrPlaceholder(std::string_view text);

// Whether the bytes cannot be edited as text here: not valid UTF-8, or
// holding a NUL byte.
bool threeWayRawBytes(std::string_view text);

// Whether the block's lines end with CR (a CRLF file).
bool threeWayBlockCRLF(const model::ConflictBlock& block);

// The result text to write for a draft typed with line feeds: in a CRLF
// file every line of it ends with CR, so the file's line ends stay alike.
std::string threeWayDraftForFile(std::string_view draft, bool crlf);

// A line as shown: without its final CR.
std::string_view threeWayShownLine(std::string_view line);

struct ThreeWayState {
  bool threeWayOpen = false;
  std::string threeWayPath;                          // relative to the work tree, trimmed
  std::vector<model::ConflictBlock> threeWayBlocks;  // unresolved, in file order
  std::vector<std::string> threeWayDrafts;           // per block, by position
  model::ConflictInfo threeWayInfo;
  model::ConflictSides threeWaySides;
  bool threeWayBusy = false;
  bool threeWayResolved = false;
  bool threeWayReadOnly = false;
  int threeWaySelected = 0;
  bool threeWayBlockOnly = false;
  bool threeWayJump = false;
  bool threeWayFocusResult = false;
  // The file's bytes are not text (invalid UTF-8 or NUL): the result is not
  // edited by hand here; side choices still work.
  bool threeWayRawText = false;
  // The three sides split into lines when the sides are stored, and the
  // selected block located in each whenever the blocks or the selection
  // change (indexed by ThreeWaySide).
  std::array<std::vector<std::string>, 3> threeWaySideLines;
  std::array<ThreeWayRange, 3> threeWayRanges;
  // Grows whenever what the columns show changes (blocks, selection, mode).
  uint64_t threeWayLayout = 0;
  // Grows whenever the side texts are stored again: the columns lay their
  // text out again only then (a revision, not a load's counter).
  uint64_t threeWaySidesRevision = 0;
};

// What opening a file reads: its blocks, what the index holds of it and,
// with blocks, the three sides.
struct threeWayLoaded {
  std::vector<model::ConflictBlock> blocks;
  model::ConflictInfo info;
  model::ConflictSides sides;
};

struct ThreeWayPart : ThreeWayState, SessionLink {
  // The open's read; kept out of ThreeWayState, which a reset assigns afresh.
  Load<threeWayLoaded> threeWayLoad;

  // ---- the editor (app_threeway.cpp) ----------------------------------------------
  void openThreeWay(const std::string& path);
  void closeThreeWay();
  void selectThreeWayBlock(int i);
  void threeWayNext();
  void threeWayPrev();
  void chooseThreeWayBlock(const std::string& choice);
  void applyThreeWayDraft();
  void threeWayEditResult();
  void stageThreeWayFile();
  bool threeWayCanStage() const;
  void resolveThreeWaySide(const std::string& side);
  void openThreeWayBlocks();
  // "Jump to block" and "Whole file".
  void threeWayJumpToBlock();
  void threeWayWholeFile();
  // The selected block, null when there is none.
  const model::ConflictBlock* threeWayBlock() const;
  // The selected block's draft slot, growing the list; null without a block.
  std::string* threeWayDraft();
  std::string threeWayDraftValue() const;
  void setThreeWayDraft(std::string text);
  // The base column is shown: the block has a base section or the index
  // holds a base stage.
  bool threeWayShowsBase() const;
  // "Use base" runs: the block has a base section, labelled or not.
  bool threeWayCanUseBase() const;
  // The result may be edited and applied by hand.
  bool threeWayCanEdit() const;
  // A repository switch: every field back to empty.
  void resetThreeWay();
  // Takes a write's result: its blocks and resolved flag, the drafts
  // following their blocks from oldBlocks and oldDrafts, the selection kept
  // in range; then tells the session the file was written.
  void adoptThreeWayResult(const model::ConflictResult& result,
                           const std::vector<model::ConflictBlock>& oldBlocks,
                           const std::vector<std::string>& oldDrafts);

 private:
  // Locates the selected block in the sides again and bumps the layout.
  void relocateThreeWay();
  bool threeWayCurrent(const std::string& repoID, const std::string& path) const;
  // Runs one change of the file with the editor busy; when it lands for the
  // file still shown, reports its error or runs landed. Work gets the
  // context, the repository id and the path.
  using ThreeWayWork =
      std::function<base::Err(const base::Context&, const std::string&, const std::string&)>;
  void runThreeWayChange(std::string op, ThreeWayWork work, std::function<void()> landed);
  // A change that rewrites the blocks: the drafts follow their blocks.
  using ThreeWayBlockWork = std::function<base::Result<model::ConflictResult>(
      const base::Context&, const std::string&, const std::string&)>;
  void runThreeWayBlockChange(std::string op, ThreeWayBlockWork work);
};

// Registers the editor's command.
void registerThreeWay(ThreeWayPart& part);

}  // namespace larkspire::views

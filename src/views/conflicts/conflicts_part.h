#pragma once

// Resolving a conflicted file from the window: the block resolver (one card
// per conflict block, a side or a hand-written result per block), the card of
// a file Git still marks unmerged without markers, the whole-file editor with
// previews of the three index stages, and the change list's whole-file
// resolution by side.
//
// Texts are bytes throughout: a CRLF file's lines are shown without their CR
// and what the user writes goes back with CRLF; a file that is not valid UTF-8
// or holds NUL bytes keeps its side choices but takes no hand editing, since
// the editors' text would not give its bytes back.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/conflict.h"
#include "views/framework/conflict_cards.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kConflictBlocksDialog{"ConflictBlocks"};
inline constexpr DialogID kConflictEditorDialog{"ConflictEditor"};

// ---- pure helpers (conflict_rows.cpp) -----------------------------------------

// The resolver's scroll height for a number of blocks: 360, 460, then 500.
int conflictListHeight(size_t blocks);
// The drafts for newBlocks: each the draft of the first old block with the
// same id whose position has one, else empty.
std::vector<std::string> carryConflictDrafts(const std::vector<model::ConflictBlock>& oldBlocks,
                                             const std::vector<std::string>& oldDrafts,
                                             const std::vector<model::ConflictBlock>& newBlocks);
// Whether a text's line feeds all follow a CR (and it has at least one).
bool conflictTextCRLF(std::string_view text);
// Whether any line of the block's sides ends in CR.
bool conflictBlockCRLF(const model::ConflictBlock& block);
// The text with every CR before a line feed, and a trailing CR, removed.
std::string conflictWithoutCR(std::string_view text);
// The text with LF line ends (CRs before them dropped) written as CRLF.
std::string conflictWithCRLF(std::string_view text);
// What "Apply result" sends for a draft: trimmed; for a CRLF block every line
// ends in CR, as the block's own lines do.
std::string conflictDraftToSend(std::string_view draft, bool crlf);

struct ConflictsState {
  // the block resolver
  bool conflictOpen = false;
  std::string conflictPath;
  std::vector<model::ConflictBlock> conflictBlocks;
  std::vector<std::string> conflictDrafts;  // one per block position, without CR
  model::ConflictInfo conflictInfo;
  bool conflictBusy = false;
  bool conflictResolved = false;

  // the whole-file editor
  bool conflictEditorOpen = false;
  std::string conflictEditorText;  // the file's bytes as they will be saved
  bool conflictEditorBusy = false;
  model::ConflictSides conflictSides;
  // Taken from the text when the screen puts it in: its lines end in CRLF,
  // and it is text the editor may take by hand.
  bool conflictEditorCRLF = false;
  bool conflictEditorEditable = true;
  // Moves with every replacement of the text by the screen (load, a side),
  // so the editor widget knows when to show it afresh.
  uint64_t conflictEditorTextRevision = 0;
};

// What the whole-file editor reads when it opens: the file, and the three
// stages for its previews.
struct ConflictEditorFile {
  std::string text;
  model::ConflictSides sides;
};

struct ConflictsPart : ConflictsState, SessionLink {
  // The whole-file editor's read; not part of the state a reset empties.
  Load<ConflictEditorFile> conflictEditorLoad;

  // ---- the block resolver (app_conflicts.cpp) -----------------------------------
  void openConflictBlocks(const std::string& path);
  // The one road of a block change: work gets the context, repository id and path.
  using ConflictWork = std::function<base::Result<model::ConflictResult>(
      const base::Context&, const std::string&, const std::string&)>;
  void runConflictUpdate(ConflictWork work);
  // Runs a change of the open file with busy set; when it lands for the same
  // file (and the resolver still open where needOpen), the drafts follow
  // their blocks to the new ones, then landed adds its own steps.
  void runConflictChange(std::string op, bool& busy, bool needOpen, ConflictWork work,
                         std::function<void()> landed);
  void chooseConflictBlock(const model::ConflictBlock& block, const std::string& choice);
  void chooseAllConflictBlocks(const std::string& choice);
  void applyConflictDraft(int index, const model::ConflictBlock& block);
  void appendConflictLine(int index, const std::string& line);
  void setConflictDraft(int index, const std::string& text);
  void resolveConflictFromModal(const std::string& choice);
  // The resolver frame's own close: the blocks and drafts stay.
  void closeConflictBlocks();
  // Whether the resolver's file takes hand-written results.
  bool conflictHandEditable() const;

  // ---- the whole-file editor (app_conflicts.cpp) ---------------------------------
  void openConflictEditor();
  void saveConflictEditor();
  void cancelConflictEditor();
  void closeConflictEditor();
  // The editor text as the widget shows it (a CRLF file without CR).
  std::string conflictEditorShown() const;
  // The widget's edited text; a CRLF file gets its CRLF back.
  void setConflictEditorEdited(const std::string& shown);
  // "Use ours" / "Use theirs": the stage's bytes replace the text.
  void useConflictEditorSide(bool ours);
  // Whether "Use ours"/"Use theirs" may put their preview in: not for a cut side.
  bool conflictEditorSideUsable() const;
  bool conflictEditorHandEditable() const;

  // ---- the change list (app_conflicts.cpp) ---------------------------------------
  void resolveConflictPath(const std::string& path, const std::string& choice);

  // Takes a write's result: its blocks and resolved flag, the drafts
  // following their blocks from oldBlocks and oldDrafts; a resolved file's
  // stage flags are cleared.
  void adoptConflictResult(const model::ConflictResult& result,
                           const std::vector<model::ConflictBlock>& oldBlocks,
                           const std::vector<std::string>& oldDrafts);

  // A repository reset: both modals closed and emptied.
  void resetConflicts();

 private:
  bool conflictGuard(const std::string& repoID, const std::string& path, bool needOpen) const;
  void setConflictEditorContent(std::string text);
};

// Registers the conflict commands.
void registerConflicts(ConflictsPart& part);

}  // namespace larkspire::views

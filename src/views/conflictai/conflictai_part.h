#pragma once

// The agent's proposals for the conflict blocks of the one file that the
// block resolver or the three-way editor has open: ask, watch the reply
// stream in, review each proposal against the block's "ours" text, edit it
// and apply it block by block through the ordinary conflict-block write, so
// the service's own checks hold for agent text as for typed text.
//
// The state belongs to one (path, repository) pair: it survives closing and
// reopening the views for that file and is wiped when they open another.
// A request is a Stream and the staleness check a Load: events, completions
// and checks of an older one are dropped, and a request that no longer
// belongs to the open file is cancelled rather than left holding the agent.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/ai.h"
#include "model/conflict.h"
#include "service/api/ai_api.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/framework/stream.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kConflictAIDialog{"ConflictAI"};

// ---- pure helpers (conflictai_rows.cpp) ----------------------------------------

// A preview column shows at most this many lines.
inline constexpr size_t kConflictAIPreviewLines = 30;

// One preview column's lines: the text split at "\n", "—" alone for a blank
// text, at most limit lines; more is true when lines were left out ("…").
struct ConflictAIPreview {
  std::vector<std::string> lines;
  bool more = false;
  bool operator==(const ConflictAIPreview&) const = default;
};
ConflictAIPreview conflictAIPreviewLines(std::string_view text, size_t limit);
// Whether a line of the block's sides ends with CR (a CRLF file).
bool conflictAIBlockCRLF(const model::ConflictBlock& block);
// What applying an edited proposal writes: the agent's lines come without
// CR, so in a CRLF file each line gets its CR back and the file's line ends
// stay alike. Nothing is trimmed.
std::string conflictAITextForFile(std::string_view edit, bool crlf);

// The open conflict view: the three-way editor when open, else the block
// resolver when open, else none (path empty). Blocks and drafts point into
// the view's own lists, as the view tells them through the session.
struct ConflictAIView {
  enum class Kind { None, ThreeWay, Resolver };
  Kind kind = Kind::None;
  std::string path;
  const std::vector<model::ConflictBlock>* blocks = nullptr;
  const std::vector<std::string>* drafts = nullptr;
};

struct ConflictAIState {
  bool conflictAIOpen = false;
  std::string conflictAIPath;    // repository-relative
  std::string conflictAIRepoID;  // the repository open when the path was taken
  // The request's and an apply's busy flags are the session's
  // conflictAIBusy and conflictAIApplying: the conflict views read them.
  base::CancelFunc conflictAICancel;
  std::string conflictAIStream;
  std::string conflictAIStatus;
  model::ConflictAIScope conflictAIScope;
  model::ConflictAIReceipt conflictAIReceipt;
  std::vector<model::ConflictSuggestion> conflictAISuggestions;
  std::vector<std::string> conflictAIEdits;  // parallel to the suggestions
  std::vector<std::string> conflictAIUnparsed;
  std::vector<std::string> conflictAIUnknown;
  std::vector<std::string> conflictAIDuplicates;
  bool conflictAIUnterminated = false;
  bool conflictAIEmpty = false;
  std::string conflictAIRaw;
  bool conflictAIStale = false;
  // A proposal of this answer was written by the dialog itself: the reply
  // is no longer one of which nothing was applied.
  bool conflictAIApplied = false;
  // Why the last check of the file against the receipt failed; the stale
  // marking stays as it was until a check succeeds.
  std::string conflictAIDigestErr;
  std::string conflictAIErrCode;
  std::string conflictAIErrText;
  // Moves whenever the suggestions are replaced or shortened, so the cards
  // know when to take their edit buffers afresh.
  uint64_t conflictAICardsRevision = 0;
  // While the user is asked whether blocks that look secret may go: what
  // the service looked through, to send just that on Send anyway.
  std::string conflictAISecretDigest;
};

struct ConflictAIPart : ConflictAIState, SessionLink {
  // The request with the agent's events, and the check of the file against
  // the receipt; neither is part of the state a reset empties.
  Stream<model::AIEvent> conflictAIRequest;
  Load<std::string> conflictAIDigestLoad;

  // Both conflict views, whenever they open a file: keeps the state of the
  // same file in the same repository, else starts afresh for it.
  void prepareConflictAI(const std::string& path);
  // Every field back to empty. A running request is cancelled: its file is
  // no longer the one shown, and it would hold the window's agent until it
  // ended.
  void resetConflictAI();
  // "Suggest with AI" of the resolver and the three-way editor. When the
  // blocks look like they hold a secret nothing is sent, and the user is
  // asked first ("ai-conflict-secret").
  void suggestConflictWithAI();
  // The confirmation's Send anyway: the request again, for the file text
  // the user was asked about.
  void sendConflictAISecret();
  void cancelConflictAISuggest();
  // The card's Apply button.
  void applyConflictAISuggestion(int index);
  // Both conflict views, after their block list was (re)loaded: decides
  // whether the proposals were made for the file as it is now. Only a
  // digest that was read decides; a failed read keeps the marking and says
  // why.
  void recheckConflictAI(const std::string& path);
  // Both conflict views, after one of their own writes changed path.
  void markConflictAIStale(const std::string& path);
  // Copies a finished request into view state.
  void applyConflictAIOutcome(const base::Err& err, const model::ConflictAIOutcome& outcome);
  // The header's ×: cancels a running request and closes the modal.
  void closeConflictAIModal();
  // The dialog's own dismissal: only hides it.
  void dismissConflictAIModal();
  // The card's edit buffer.
  void setConflictAIEdit(size_t index, std::string text);

  // ---- what the modal reads -------------------------------------------------------
  ConflictAIView conflictAIOpenView() const;
  // The modal is drawn: open, a path, and the open repository is its own.
  bool conflictAIShown() const;
  // The block a suggestion names in the open view, with its 1-based
  // position; null when the file no longer has it.
  const model::ConflictBlock* conflictAIBlock(const std::string& id, size_t* position) const;
  // The card's edit buffer, grown to index with the proposals' text.
  const std::string& conflictAIEdit(size_t index);
  bool conflictAICanApply(size_t index);
  std::string conflictAIScopeLine() const;
  std::string conflictAIReceiptLine() const;
  // The blocks looked secret and the agent got nothing: while the user is
  // asked, and after a Cancel until the next request.
  bool conflictAINothingSent() const;

 private:
  void requestConflictAI(const std::string& confirmedSecret);
  void failConflictAI(const base::Err& err);
  void applyConflictAIEvent(const model::AIEvent& event);
  // Empties the state, keeping the cards' revision moving.
  void clearConflictAIState();
  void updateConflictViewAfterApply(const model::ConflictResult& result,
                                    const std::vector<model::ConflictBlock>& oldBlocks,
                                    const std::vector<std::string>& oldDrafts);
};

// Registers the proposals dialog and the commands the conflict views run
// (conflictai_register.cpp).
void registerConflictAI(ConflictAIPart& part);

}  // namespace larkspire::views

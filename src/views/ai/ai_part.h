#pragma once

// The AI rail and the diff explanation: the agent drafts a commit message
// (shown in the rail until Use or Discard) or explains the selected file's
// diff (shown in a modal). Both are read-only towards the repository: a
// suggestion only fills the message box when the user presses Use.
//
// A turn (a draft or an explanation) is a Stream of the agent's events: many
// small events cost one main-thread step per batch, and a newer turn drops
// what an older one still reports. After a switch of repository a running
// turn's events and result are dropped; its end still ends the turn.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/ai.h"
#include "model/diff.h"
#include "model/history.h"
#include "service/api/ai_api.h"
#include "views/framework/dialogs.h"
#include "views/framework/load.h"
#include "views/framework/stream.h"
#include "views/session/history_row_store.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kAIExplainDialog{"AIExplain"};

struct AIState {
  bool aiRailOpen = false;
  bool aiOpen = false;  // the explanation modal
  // The running turn's Cancel: it stops the agent, and the turn still reports.
  base::CancelFunc aiCancel;
  std::string aiStatus;
  std::vector<std::string> aiStreamChunks;
  bool aiStreamDirty = false;
  std::string aiStream;           // the chunks joined; brought up to date by aiStreamText
  size_t aiStreamJoined = 0;      // chunks already in aiStream
  uint64_t aiStreamRevision = 0;  // moves with every chunk and every reset
  std::string aiOutput;
  // What a draft would send, as the "ai-commit" confirmation shows it; ready
  // once measured.
  bool aiScopeReady = false;
  model::AIScope aiScope;
  // The running turn with the agent's events; its generation tells the
  // widgets that a new turn began.
  Stream<model::AIEvent> aiRun;
  Load<model::AIScope> aiScopeLoad;
  // While the user is asked whether an explanation that looks secret may
  // go: the digest of that prompt, which the answer passes back.
  std::string aiExplainSecret;
};

struct AIPart : AIState, SessionLink {
  // The toolbar and the palette: shows or hides the rail. Opening closes the
  // change-list drawer and loads the history when none is loaded.
  void toggleAIRail();
  // Opens the "ai-commit" confirmation and measures what a draft would send.
  void requestAICommit();
  // The confirmation's action: starts the draft once the scope is measured.
  void aiGenerateCommit();
  // Runs a draft turn ("ai.rail-draft"): what PrepareCommitMessage kept
  // for it is sent, or nothing when the changes now hold text that looks
  // secret.
  void generateAISuggestion();
  // The rail's Retry: measures again and drafts, asking first when the
  // changes hold text that looks secret.
  void retryAISuggestion();
  // Main thread: applies one event to the running turn's state.
  void applyAIEvent(const model::AIEvent& event);
  void cancelAITurn();
  // Moves the suggestion into the commit-message box, at most kAIUseBytes
  // of it.
  void useAISuggestion();
  void discardAISuggestion();
  // Explains the selected file's diff. When the prompt looks like it holds a
  // secret nothing is sent, and the user is asked first ("ai-explain-secret").
  void aiExplain();
  // The answer "Send anyway": sends the prompt the user was asked about.
  void aiExplainConfirmed();
  // The modal's Close (cancels a running turn) and its frame's × (does not).
  void closeAIModal();
  void dismissAIModal();
  // The history block's commits: the loaded history, newest first.
  const HistoryRows& aiHistory() const;
  // Opens the history block's commit at index i of the loaded history.
  void openAIHistoryCommit(size_t i);

  // The streamed text of the running turn, joined incrementally.
  const std::string& aiStreamText();
  // The agent is configured (an AI service that says so).
  bool aiConfigured() const;
  // Another repository is shown: the modal, the suggestion, the explanation
  // and the scope go; a running turn ends without a result.
  void closeAIOverlays();

 private:
  // Measures what a draft would send ("ai.scope"); text that looks secret
  // turns the confirmation into "ai-commit-secret". For a retry the draft
  // then starts at once when nothing looks secret.
  void measureAIScope(bool retry);
  void resetAITurn();
  void beginAITurn();
  // Runs a turn as the task name with the agent's reply in ask; end gets
  // its completion while repoID is shown.
  using AITurnWork = std::function<base::Err(const base::Context&, const service::AIEventFunc&)>;
  void runAITurn(std::string name, const std::string& repoID, AITurnWork ask,
                 std::function<void(const base::Err&)> end);
  bool aiGuards(std::string_view op);
  void explainDiff(std::string confirmedSecret);
};

// Use writes at most this much of a suggestion into the commit-message box,
// cut at a character boundary and said so: a commit message is not
// megabytes long, and the box lays its text out whole.
inline constexpr size_t kAIUseBytes = 64 * 1024;

// Registers the AI commands and the operations of the two AI confirmations.
void registerAI(AIPart& part);

// Where the open rail is drawn when beside is the width left beside the
// project rail.
enum class AIRailPlace { Hidden, Inline, Overlay };
// The rail's width, and the width left beside the project rail from which it
// is drawn inline.
inline constexpr int kAIRailWidth = 320;
inline constexpr float kAIRailInlineFrom = 1280;
// The overlay starts this far below the workbench's top edge.
inline constexpr int kAIRailOverlayTop = 86;
AIRailPlace aiRailPlace(const AIPart& part, float beside);

}  // namespace larkspire::views

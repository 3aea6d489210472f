#pragma once

// The AI rail and the diff explanation: the agent drafts a commit message
// (shown in the rail until Use or Discard) or explains the selected file's
// diff (shown in a modal). Both are read-only towards the repository: a
// suggestion only fills the message box when the user presses Use.
//
// A turn (a draft or an explanation) has a number. The agent's events reach
// the window through an inbox tagged with the running turn's number, so an
// event of a cancelled or finished turn never lands in the next one, and
// many small events cost one posted step per event-loop turn.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "model/ai.h"
#include "model/diff.h"
#include "service/api/ai_api.h"
#include "views/framework/ai_inbox.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct App;
struct SessionPart;

struct AIState {
  bool aiOpen = false;  // the explanation modal
  base::CancelFunc aiCancel;
  std::string aiStatus;
  std::vector<std::string> aiStreamChunks;
  bool aiStreamDirty = false;
  std::string aiStream;           // the chunks joined; brought up to date by aiStreamText
  size_t aiStreamJoined = 0;      // chunks already in aiStream
  uint64_t aiStreamRevision = 0;  // moves with every chunk and every reset
  std::string aiOutput;
  uint64_t aiTurn = 0;  // the number of the newest turn
  std::shared_ptr<AIEventInbox> aiInbox = std::make_shared<AIEventInbox>();
  Load<model::AIScope> aiScopeLoad;
};

struct AIPart : AIState, SessionLink {
  App& app();
  const App& app() const;

  // The toolbar and the palette: shows or hides the rail. Opening closes the
  // change-list drawer and loads the history when none is loaded.
  void toggleAIRail();
  // Opens the "ai-commit" confirmation and measures what a draft would send.
  void requestAICommit();
  // The confirmation's action: starts the draft once the scope is measured.
  void aiGenerateCommit();
  // Runs a draft turn ("ai.rail-draft").
  void generateAISuggestion();
  // The event callback of a turn: copies each event into the inbox and
  // posts the step that applies them. Safe on any thread.
  service::AIEventFunc aiStreamHandler(uint64_t turn);
  // Main thread: applies one event to the running turn's state.
  void applyAIEvent(const model::AIEvent& event);
  // Main thread: applies the events waiting in the inbox.
  void takeAIEventsNow();
  void cancelAITurn();
  void useAISuggestion();
  void discardAISuggestion();
  // Explains the selected file's diff, asking first when it looks secret.
  void aiExplain();
  void aiExplainConfirmed();
  // The modal's Close (cancels a running turn) and its frame's × (does not).
  void closeAIModal();
  void dismissAIModal();
  // Opens the history block's commit at index i of gitHistory.
  void openAIHistoryCommit(size_t i);

  // The streamed text of the running turn, joined incrementally.
  const std::string& aiStreamText();
  // The agent is configured (an AI service that says so).
  bool aiConfigured() const;
  // Another repository is shown: the modal, the suggestion, the explanation
  // and the scope go; a running turn ends without a result.
  void closeAIOverlays();

 private:
  void resetAITurn();
  uint64_t beginAITurn();
  bool aiGuards(std::string_view op);
};

// Registers the AI commands and the operations of the two AI confirmations.
void registerAI(AIPart& part);

// Whether a text holds one of the markers of a private key, an access key or
// a password assignment (case-insensitive).
bool textLooksSecretive(std::string_view text);
// Whether the diff's added or context lines, else its path, look secret;
// removed lines are never tested.
bool diffLooksSecretive(const model::Diff& diff);

// Where the open rail is drawn in a window of the given content width.
enum class AIRailPlace { Hidden, Inline, Overlay };
// The rail's width, and the width left beside the project rail from which it
// is drawn inline.
inline constexpr int kAIRailWidth = 320;
inline constexpr float kAIRailInlineFrom = 1280;
// The overlay starts this far below the workbench's top edge.
inline constexpr int kAIRailOverlayTop = 86;
AIRailPlace aiRailPlace(const App& app, float windowWidth);

}  // namespace larkspire::views

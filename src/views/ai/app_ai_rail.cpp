// The AI rail's operations: the draft road (scope, confirmation, streamed
// draft, Use and Discard), the explanation road with its secret guard, the
// stream of agent events and the rail's placement.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/ai/ai_part.h"
#include "views/ai/confirms.h"
#include "views/ai/events.h"
#include "views/framework/format.h"
#include "views/history/requests.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A repository object without a root counts as not shown. The methods below that read
// s.gitRepo->ID depend on a test like this having passed, since gitRepo itself may be unset.
bool repoShown(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

bool shows(const SessionPart& s, const std::string& repoID) {
  return repoShown(s) && s.gitRepo->ID == repoID;
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// The revision goes up even if the text is the same or empty. AIRail::sync compares it to decide
// whether to draw the suggestion again, so a change to aiPreview that skips the counter would
// leave the old text on screen.
void setPreview(SessionPart& s, std::string text) {
  s.aiPreview = std::move(text);
  ++s.aiPreviewRevision;
}

// The rail's one-line status from an agent's text: its first line, trimmed,
// at most kStatusBytes (a thought can be megabytes long).
constexpr size_t kStatusBytes = 200;
std::string statusLine(std::string_view text) {
  std::string_view line = base::TrimSpace(text);
  // Trimming before the cut drops leading blank lines: "\n  Reading  \nmore" becomes "Reading".
  // Text of blanks alone gives an empty string, which applyAIEvent ignores.
  line = base::TrimSpace(line.substr(0, line.find('\n')));
  if (line.size() <= kStatusBytes) return std::string(line);
  return std::string(textHead(line, kStatusBytes)) + "\u2026";
}

}  // namespace

AIRailPlace aiRailPlace(const AIPart& part, float beside) {
  if (!part.aiRailOpen) return AIRailPlace::Hidden;
  return beside >= kAIRailInlineFrom ? AIRailPlace::Inline : AIRailPlace::Overlay;
}

const HistoryRows& AIPart::aiHistory() const {
  static const HistoryRows none;
  const SessionPart& s = session();
  return s.loadedHistory ? *s.loadedHistory : none;
}

bool AIPart::aiConfigured() const {
  const SessionPart& s = session();
  return s.services().AI && s.services().AI->Configured();
}

void AIPart::toggleAIRail() {
  SessionPart& s = session();
  aiRailOpen = !aiRailOpen;
  if (aiRailOpen) {
    s.events.publish(ai::RailOpened{});
    if (aiHistory().empty()) s.requests.ask(history::Reload{});
  }
  s.refresh();
}

// The guards a draft shares: a repository, an agent, something to describe.
bool AIPart::aiGuards(std::string_view op) {
  SessionPart& s = session();
  if (!repoShown(s)) return false;
  if (!aiConfigured()) {
    s.reportError(apperr::New(apperr::codes::AIUnconfigured, std::string(op), "not configured"));
    s.refresh();
    return false;
  }
  if (!s.gitStatus || (s.gitStatus->Staged == 0 && s.gitStatus->Unstaged == 0)) {
    s.ShowError(L::WorkbenchNothingStaged(), "");
    s.refresh();
    return false;
  }
  return true;
}

void AIPart::requestAICommit() {
  SessionPart& s = session();
  if (!aiGuards("ai.commit")) return;
  // Opens the confirmation first, since a first measurement's result is dropped unless
  // ConfirmAICommit is up when it arrives.
  s.requestConfirm(ai::ConfirmAICommit{});
  measureAIScope(false);
}

// Goes without ConfirmAICommit: if the measurement finds no secrets, the retry starts the draft
// itself.
void AIPart::retryAISuggestion() {
  if (!aiGuards("ai.rail-draft")) return;
  measureAIScope(true);
}

// Callers must have passed aiGuards, because gitRepo is read unchecked. Clearing aiScopeReady
// first keeps aiGenerateCommit from acting on an earlier measurement while this one runs.
void AIPart::measureAIScope(bool retry) {
  SessionPart& s = session();
  aiScope = {};
  aiScopeReady = false;
  const std::string id = s.gitRepo->ID;
  aiScopeLoad.start(
      s, "ai.scope", TaskKind::Normal, id,
      [ai = s.services().AI, id](const base::Context& ctx) -> base::Result<model::AIScope> {
        return ai->PrepareCommitMessage(ctx, id);
      },
      [this, retry](base::Result<model::AIScope> got) {
        SessionPart& s = session();
        // Only the confirmation this measurement was started for.
        const bool asking = s.confirmOpen() && s.confirming<ai::ConfirmAICommit>();
        if (!retry && !asking) return;
        if (!got) {
          aiScopeReady = false;
          if (asking) s.confirmCancel();
          s.reportError(got.error());
        } else {
          // The scope counts as ready even when secrets were found: aiGenerateCommit refuses
          // without the flag, and it must still be able to run after a confirmation.
          aiScope = *got;
          aiScopeReady = true;
          if (!aiScope.Secrets.empty()) {
            // Text that looks secret is sent only once the user said so.
            s.requestConfirm(ai::ConfirmAICommitSecret{aiScope.Secrets});
          } else if (retry) {
            generateAISuggestion();
          }
        }
        s.refresh();
      });
}

void AIPart::aiGenerateCommit() {
  if (!aiScopeReady) return;
  aiRailOpen = true;
  session().events.publish(ai::RailOpened{});
  generateAISuggestion();
}

// aiStreamJoined counts into aiStreamChunks, so both go back together; a leftover count would make
// aiStreamText skip the start of the next reply. aiPreview and aiOutput are kept, being results
// rather than turn state.
void AIPart::resetAITurn() {
  session().aiBusy = false;
  aiStatus.clear();
  aiStream.clear();
  aiStreamChunks.clear();
  aiStreamJoined = 0;
  aiStreamDirty = false;
  ++aiStreamRevision;
  aiCancel = nullptr;
}

void AIPart::beginAITurn() {
  resetAITurn();
  session().aiBusy = true;
}

// Runs a draft or an explanation: ask does the work and feeds events to applyAIEvent, and end gets
// the error once the turn is over. aiBusy is raised before the start, so the refresh at the bottom
// already shows a running turn.
void AIPart::runAITurn(std::string name, const std::string& repoID, AITurnWork ask,
                       std::function<void(const base::Err&)> end) {
  SessionPart& s = session();
  beginAITurn();
  // The stream has no repository rule: after a switch the turn goes on, its
  // events and result are dropped here, and its end still ends the turn.
  aiRun.start(
      s, std::move(name), TaskKind::Normal, {},
      [ask = std::move(ask)](const base::Context& ctx, const Stream<model::AIEvent>::Emit& emit)
          -> base::Err { return ask(ctx, [emit](const model::AIEvent& e) { emit(e); }); },
      [this, repoID](model::AIEvent e) {
        if (!shows(session(), repoID)) return;
        applyAIEvent(e);
        session().refresh();
      },
      [this, repoID, end = std::move(end)](const base::Err& err) {
        // By the time end runs the streamed chunks are gone, so it has to take its text from the
        // result object it shares with ask.
        resetAITurn();
        if (!shows(session(), repoID)) return;
        end(err);
        session().refresh();
      });
  // If nothing is running after the start, the busy state is taken back here, or the rail would
  // keep showing a turn that cannot be cancelled.
  if (aiRun.running()) {
    aiCancel = [this] { aiRun.interrupt(); };
  } else {
    resetAITurn();
  }
  s.refresh();
}

// Tool and thought events replace the one-line status, message events add to the reply, and other
// kinds are ignored. An event without usable text leaves the previous status standing.
void AIPart::applyAIEvent(const model::AIEvent& e) {
  if (e.Kind == model::ai_event_kind::Tool) {
    std::string status = statusLine(e.Title);
    if (status.empty()) status = statusLine(e.Status);
    if (!status.empty()) aiStatus = std::move(status);
  } else if (e.Kind == model::ai_event_kind::Message) {
    aiStreamChunks.push_back(e.Text);
    aiStreamDirty = true;
    ++aiStreamRevision;
  } else if (e.Kind == model::ai_event_kind::Thought) {
    if (std::string status = statusLine(e.Text); !status.empty()) aiStatus = std::move(status);
  }
}

// Joins on demand: with two chunks already joined and a third arriving, aiStreamJoined is 2, so
// just index 2 is appended. The result refers to a member that the next turn clears.
const std::string& AIPart::aiStreamText() {
  if (aiStreamDirty) {
    // Only the chunks that arrived since the last join are appended.
    for (; aiStreamJoined < aiStreamChunks.size(); ++aiStreamJoined) {
      aiStream += aiStreamChunks[aiStreamJoined];
    }
    aiStreamDirty = false;
  }
  return aiStream;
}

void AIPart::generateAISuggestion() {
  SessionPart& s = session();
  // Checked again because the repository or its changes may be different by the time the
  // measurement or the confirmation is over.
  if (!aiGuards("ai.rail-draft")) return;
  const std::string id = s.gitRepo->ID;
  auto stream = std::dynamic_pointer_cast<service::AIStreamAPI>(s.services().AI);
  auto draft = std::make_shared<model::CommitMessageDraft>();
  runAITurn(
      "ai.rail-draft", id,
      [ai = s.services().AI, stream, id, draft](const base::Context& ctx,
                                                const service::AIEventFunc& onEvent) -> base::Err {
        *draft = stream ? stream->GenerateCommitMessageStream(ctx, id, onEvent)
                        : ai->GenerateCommitMessage(ctx, id);
        return draft->Err;
      },
      [this, draft](const base::Err& err) {
        SessionPart& s = session();
        if (err) {
          // A failed turn still offers the text it did return; with none, the earlier suggestion
          // is left in place.
          if (std::string text = trimmed(draft->Message); !text.empty()) {
            setPreview(s, std::move(text));
          }
          s.reportError(err);
        } else {
          s.clearError();
          setPreview(s, trimmed(draft->Message));
        }
      });
}

// Interrupting is a request: the turn stays busy until its end callback resets it, and the status
// line says so meanwhile.
void AIPart::cancelAITurn() {
  if (!aiCancel) return;
  aiCancel();
  aiStatus = L::WorkbenchAICancelling();
  session().refresh();
}

void AIPart::useAISuggestion() {
  SessionPart& s = session();
  if (s.aiPreview.empty()) return;
  // Taking the text out first means a second call finds nothing to offer. The exchange bypasses
  // setPreview, hence the counter is raised by hand.
  std::string message = std::exchange(s.aiPreview, {});
  ++s.aiPreviewRevision;
  const bool cut = message.size() > kAIUseBytes;
  if (cut) message.resize(textHead(message, kAIUseBytes).size());
  s.events.publish(session::CommitMessageOffered{std::move(message)});
  s.ShowToast(cut ? L::WorkbenchAIUsedCut(formatBytes(kAIUseBytes)) : L::WorkbenchAIUsed());
}

void AIPart::discardAISuggestion() {
  setPreview(session(), {});
  session().refresh();
}

void AIPart::aiExplain() {
  SessionPart& s = session();
  if (!repoShown(s) || s.gitSelectedPath().empty()) return;
  if (!aiConfigured()) {
    s.reportError(apperr::New(apperr::codes::AIUnconfigured, "ai.explain", "not configured"));
    s.refresh();
    return;
  }
  explainDiff({});
}

// The digest is used up here, so one confirmation covers one send.
void AIPart::aiExplainConfirmed() {
  explainDiff(std::exchange(aiExplainSecret, {}));
}

void AIPart::explainDiff(std::string confirmedSecret) {
  SessionPart& s = session();
  // Repeats aiExplain's checks because aiExplainConfirmed comes straight here, after a pause in
  // which the selection may have changed.
  if (!repoShown(s) || s.gitSelectedPath().empty() || !s.services().AI) return;
  const model::DiffRequest req{.RepoID = s.gitRepo->ID,
                               .Path = s.gitSelectedPath(),
                               .Staged = s.shownDiffStaged && *s.shownDiffStaged,
                               .Context = 3,
                               .OldRev = {},
                               .NewRev = {},
                               .NoTruncate = false,
                               .IgnoreWhitespace = false};
  aiOpen = true;
  aiOutput.clear();
  auto stream = std::dynamic_pointer_cast<service::AIStreamAPI>(s.services().AI);
  auto explanation = std::make_shared<model::DiffExplanation>();
  runAITurn(
      "ai.explain", req.RepoID,
      [ai = s.services().AI, stream, req, explanation, confirmedSecret](
          const base::Context& ctx, const service::AIEventFunc& onEvent) -> base::Err {
        *explanation = stream ? stream->ExplainDiffStream(ctx, req, confirmedSecret, onEvent)
                              : ai->ExplainDiff(ctx, req, confirmedSecret);
        return explanation->Err;
      },
      [this, explanation](const base::Err& err) {
        SessionPart& s = session();
        // Tested before err, so a result that carries both a digest and an error asks the user
        // rather than reporting a failure.
        if (!explanation->SecretDigest.empty()) {
          // Nothing was sent: the prompt looks like it holds a secret. The
          // user is asked, and an answer sends this very prompt.
          aiOpen = false;
          aiExplainSecret = explanation->SecretDigest;
          s.requestConfirm(ai::ConfirmAIExplainSecret{explanation->Secrets});
        } else if (err) {
          if (std::string text = trimmed(explanation->Text); !text.empty()) {
            aiOutput = std::move(text);
          }
          s.reportError(err);
        } else {
          s.clearError();
          aiOutput = explanation->Text;
        }
      });
}

// Stops whatever turn is running as well as closing, whereas dismissAIModal closes the modal and
// lets the turn go on.
void AIPart::closeAIModal() {
  if (session().aiBusy) cancelAITurn();
  aiOpen = false;
  session().refresh();
}

void AIPart::dismissAIModal() {
  aiOpen = false;
  session().refresh();
}

void AIPart::openAIHistoryCommit(size_t i) {
  SessionPart& s = session();
  if (i >= aiHistory().size()) return;
  s.requests.ask(history::OpenCommitAt{static_cast<int>(i)});
  s.refresh();
}

// Dropping the digest along with the output keeps an old answer from covering a later prompt. A
// running turn is not cancelled here, just the scope measurement.
void AIPart::closeAIOverlays() {
  aiOpen = false;
  setPreview(session(), {});
  aiOutput.clear();
  aiScopeReady = false;
  aiScopeLoad.cancel();
  aiExplainSecret.clear();
}

}  // namespace larkspire::views

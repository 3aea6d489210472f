// The AI rail's operations: the draft road (scope, confirmation, streamed
// draft, Use and Discard), the explanation road with its secret guard, the
// stream of agent events and the rail's placement.

#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

bool repoShown(const SessionPart& s) {
  return s.gitRepo && !s.gitRepo->Root.empty();
}

bool shows(const SessionPart& s, const std::string& repoID) {
  return repoShown(s) && s.gitRepo->ID == repoID;
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

AIRailPlace aiRailPlace(const App& app, float windowWidth) {
  if (!app.aiRailOpen) return AIRailPlace::Hidden;
  const float beside = windowWidth - repoRailWidth(app);
  return beside >= kAIRailInlineFrom ? AIRailPlace::Inline : AIRailPlace::Overlay;
}

bool AIPart::aiConfigured() const {
  const SessionPart& s = session();
  return s.services.AI && s.services.AI->Configured();
}

void AIPart::toggleAIRail() {
  App& a = app();
  a.aiRailOpen = !a.aiRailOpen;
  if (a.aiRailOpen) {
    a.queueOpen = false;
    if (a.gitHistory.empty()) session().commands.run(Command::ReloadHistory, {});
  }
  session().refresh();
}

// The guards a draft shares: a repository, an agent, something to describe.
bool AIPart::aiGuards(std::string_view op) {
  SessionPart& a = session();
  if (!repoShown(a)) return false;
  if (!aiConfigured()) {
    a.reportError(apperr::New(apperr::codes::AIUnconfigured, std::string(op), "not configured"));
    a.refresh();
    return false;
  }
  if (!a.gitStatus || (a.gitStatus->Staged == 0 && a.gitStatus->Unstaged == 0)) {
    a.errorMsg = L::WorkbenchNothingStaged();
    a.errorCode.clear();
    a.refresh();
    return false;
  }
  return true;
}

void AIPart::requestAICommit() {
  SessionPart& a = session();
  if (!aiGuards("ai.commit")) return;
  a.aiScope = {};
  a.aiScopeReady = false;
  a.confirmKind = "ai-commit";
  a.confirmOpen = true;
  a.refresh();
  const std::string id = a.gitRepo->ID;
  aiScopeLoad.start(
      a, "ai.scope", TaskKind::Normal, id,
      [ai = a.services.AI, id](const base::Context& ctx) -> base::Result<model::AIScope> {
        return ai->PrepareCommitMessage(ctx, id);
      },
      [this](base::Result<model::AIScope> got) {
        SessionPart& a = session();
        // Only the confirmation this measurement was started for.
        if (!a.confirmOpen || a.confirmKind != "ai-commit") return;
        if (!got) {
          a.aiScopeReady = false;
          a.confirmOpen = false;
          a.confirmKind.clear();
          a.reportError(got.error());
        } else {
          a.aiScope = *got;
          a.aiScopeReady = true;
        }
        a.refresh();
      });
}

void AIPart::aiGenerateCommit() {
  App& a = app();
  if (!session().aiScopeReady) return;
  a.aiRailOpen = true;
  a.queueOpen = false;
  generateAISuggestion();
}

void AIPart::resetAITurn() {
  session().aiBusy = false;
  aiStatus.clear();
  aiStream.clear();
  aiStreamChunks.clear();
  aiStreamJoined = 0;
  aiStreamDirty = false;
  ++aiStreamRevision;
  aiCancel = nullptr;
  std::lock_guard lock(aiInbox->mu);
  aiInbox->events.clear();
  aiInbox->turn = 0;
}

uint64_t AIPart::beginAITurn() {
  resetAITurn();
  session().aiBusy = true;
  const uint64_t turn = ++aiTurn;
  std::lock_guard lock(aiInbox->mu);
  aiInbox->turn = turn;
  return turn;
}

service::AIEventFunc AIPart::aiStreamHandler(uint64_t turn) {
  return [inbox = aiInbox, host = session().host, alive = std::weak_ptr<bool>(app().alive),
          self = this, turn](const model::AIEvent& e) {
    if (!pushAIEvent(*inbox, turn, e) || !host) return;
    host->OnMain([alive, self] {
      if (alive.expired()) return;
      self->takeAIEventsNow();
    });
  };
}

void AIPart::takeAIEventsNow() {
  uint64_t turn = 0;
  std::vector<model::AIEvent> events = takeAIEvents(*aiInbox, turn);
  if (events.empty() || turn != aiTurn || !session().aiBusy) return;
  for (const model::AIEvent& e : events) applyAIEvent(e);
  session().refresh();
}

void AIPart::applyAIEvent(const model::AIEvent& e) {
  if (e.Kind == model::ai_event_kind::Tool) {
    std::string status = trimmed(e.Title);
    if (status.empty()) status = trimmed(e.Status);
    if (!status.empty()) aiStatus = std::move(status);
  } else if (e.Kind == model::ai_event_kind::Message) {
    aiStreamChunks.push_back(e.Text);
    aiStreamDirty = true;
    ++aiStreamRevision;
  } else if (e.Kind == model::ai_event_kind::Thought) {
    if (std::string status = trimmed(e.Text); !status.empty()) aiStatus = std::move(status);
  }
}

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
  SessionPart& a = session();
  if (!aiGuards("ai.rail-draft")) return;
  const std::string id = a.gitRepo->ID;
  const uint64_t turn = beginAITurn();
  auto stream = std::dynamic_pointer_cast<service::AIStreamAPI>(a.services.AI);
  auto draft = std::make_shared<model::CommitMessageDraft>();
  auto cancel = a.background(
      "ai.rail-draft", TaskKind::Normal,
      [ai = a.services.AI, stream, id, draft,
       onEvent = aiStreamHandler(turn)](const base::Context& ctx) -> base::Err {
        *draft = stream ? stream->GenerateCommitMessageStream(ctx, id, onEvent)
                        : ai->GenerateCommitMessage(ctx, id);
        return draft->Err;
      },
      [this, id, turn, draft](const base::Err& err) {
        if (turn != aiTurn) return;  // a newer turn owns the shared fields
        resetAITurn();
        SessionPart& a = session();
        if (!shows(a, id)) return;
        if (err) {
          if (std::string text = trimmed(draft->Message); !text.empty()) {
            a.aiPreview = std::move(text);
          }
          a.reportError(err);
        } else {
          a.clearError();
          a.aiPreview = trimmed(draft->Message);
        }
        a.refresh();
      });
  if (a.aiBusy && turn == aiTurn) aiCancel = std::move(cancel);
  a.refresh();
}

void AIPart::cancelAITurn() {
  if (!aiCancel) return;
  aiCancel();
  aiStatus = L::WorkbenchAICancelling();
  session().refresh();
}

void AIPart::useAISuggestion() {
  SessionPart& a = session();
  if (a.aiPreview.empty()) return;
  a.commands.run(Command::SetCommitMessage, {.target = std::exchange(a.aiPreview, {})});
  a.toastMsg = L::WorkbenchAIUsed();
  a.refresh();
}

void AIPart::discardAISuggestion() {
  session().aiPreview.clear();
  session().refresh();
}

void AIPart::aiExplain() {
  SessionPart& a = session();
  if (!repoShown(a) || a.gitSelectedPath.empty()) return;
  if (!aiConfigured()) {
    a.reportError(apperr::New(apperr::codes::AIUnconfigured, "ai.explain", "not configured"));
    a.refresh();
    return;
  }
  if (diffLooksSecretive(app().gitDiff)) {
    a.confirmKind = "ai-explain-secret";
    a.confirmOpen = true;
    a.refresh();
    return;
  }
  aiExplainConfirmed();
}

void AIPart::aiExplainConfirmed() {
  SessionPart& a = session();
  if (!repoShown(a) || a.gitSelectedPath.empty() || !a.services.AI) return;
  const model::DiffRequest req{.RepoID = a.gitRepo->ID,
                               .Path = a.gitSelectedPath,
                               .Staged = app().gitDiffStaged,
                               .Context = 3,
                               .OldRev = {},
                               .NewRev = {},
                               .NoTruncate = false,
                               .IgnoreWhitespace = false};
  const uint64_t turn = beginAITurn();
  aiOpen = true;
  aiOutput.clear();
  auto stream = std::dynamic_pointer_cast<service::AIStreamAPI>(a.services.AI);
  auto explanation = std::make_shared<model::DiffExplanation>();
  auto cancel = a.background(
      "ai.explain", TaskKind::Normal,
      [ai = a.services.AI, stream, req, explanation,
       onEvent = aiStreamHandler(turn)](const base::Context& ctx) -> base::Err {
        *explanation =
            stream ? stream->ExplainDiffStream(ctx, req, onEvent) : ai->ExplainDiff(ctx, req);
        return explanation->Err;
      },
      [this, id = req.RepoID, turn, explanation](const base::Err& err) {
        if (turn != aiTurn) return;
        resetAITurn();
        SessionPart& a = session();
        if (!shows(a, id)) return;
        if (err) {
          if (std::string text = trimmed(explanation->Text); !text.empty()) {
            aiOutput = std::move(text);
          }
          a.reportError(err);
        } else {
          a.clearError();
          aiOutput = explanation->Text;
        }
        a.refresh();
      });
  if (a.aiBusy && turn == aiTurn) aiCancel = std::move(cancel);
  a.refresh();
}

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
  App& a = app();
  if (i >= a.gitHistory.size()) return;
  a.workbenchTab = 2;
  a.gitCommitSelected = static_cast<int>(i);
  a.loadCommitDetail(a.gitHistory[i].Hash);
  a.refresh();
}

void AIPart::closeAIOverlays() {
  aiOpen = false;
  session().aiPreview.clear();
  aiOutput.clear();
  session().aiScopeReady = false;
  aiScopeLoad.cancel();
}

}  // namespace larkspire::views

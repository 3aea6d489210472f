// The AI proposals' operations: the request with its streamed events, the
// outcome, cancelling, one proposal applied through the ordinary block
// write with the open conflict view following the new blocks, and the check
// that the proposals still fit the file. Every completion is matched to the
// newest request, the proposals' file and the open repository.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/conflictai/confirms.h"
#include "views/conflictai/conflictai_part.h"
#include "views/conflictai/events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

std::string shownRepoID(const SessionPart& s) {
  return s.gitRepo ? s.gitRepo->ID : std::string();
}

std::shared_ptr<service::AIConflictAPI> conflictAPI(const SessionPart& s) {
  return std::dynamic_pointer_cast<service::AIConflictAPI>(s.services().AI);
}

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

}  // namespace

// ---- what the modal reads
// -------------------------------------------------------

ConflictAIView ConflictAIPart::conflictAIOpenView() const {
  const SessionPart& s = session();
  auto opened = [](ConflictAIView::Kind kind, const std::function<ConflictViewFile()>& file) {
    ConflictViewFile f = file ? file() : ConflictViewFile{};
    return f.blocks ? ConflictAIView{kind, std::move(f.path), f.blocks, f.drafts}
                    : ConflictAIView{};
  };
  // The three-way editor, when open, is the view over the resolver.
  ConflictAIView view = opened(ConflictAIView::Kind::ThreeWay, s.threeWayFile);
  if (view.kind == ConflictAIView::Kind::None) {
    view = opened(ConflictAIView::Kind::Resolver, s.resolverFile);
  }
  return view;
}

bool ConflictAIPart::conflictAIShown() const {
  return conflictAIOpen && !conflictAIPath.empty() && conflictAIRepoID == shownRepoID(session());
}

const model::ConflictBlock* ConflictAIPart::conflictAIBlock(const std::string& id,
                                                            size_t* position) const {
  const ConflictAIView view = conflictAIOpenView();
  // Blocks of another file do not count, even with the same id.
  if (!view.blocks || view.path != conflictAIPath) return nullptr;
  for (size_t i = 0; i < view.blocks->size(); ++i) {
    if ((*view.blocks)[i].ID != id) continue;
    if (position) *position = i + 1;
    return &(*view.blocks)[i];
  }
  return nullptr;
}

const std::string& ConflictAIPart::conflictAIEdit(size_t index) {
  // A card always has an edit buffer.
  while (conflictAIEdits.size() <= index && conflictAIEdits.size() < conflictAISuggestions.size()) {
    conflictAIEdits.push_back(conflictAISuggestions[conflictAIEdits.size()].Proposed);
  }
  static const std::string none;
  return index < conflictAIEdits.size() ? conflictAIEdits[index] : none;
}

void ConflictAIPart::setConflictAIEdit(size_t index, std::string text) {
  if (index >= conflictAISuggestions.size()) return;
  conflictAIEdit(index);
  conflictAIEdits[index] = std::move(text);
  session().refresh();
}

bool ConflictAIPart::conflictAICanApply(size_t index) {
  if (index >= conflictAISuggestions.size()) return false;
  if (conflictAIStale || session().conflictAIApplying || session().conflictAIBusy) return false;
  if (!conflictAIBlock(conflictAISuggestions[index].BlockID, nullptr)) return false;
  return !base::TrimSpace(conflictAIEdit(index)).empty();
}

std::string ConflictAIPart::conflictAIScopeLine() const {
  int64_t blocks = conflictAIScope.Blocks;
  if (blocks == 0) {
    const ConflictAIView view = conflictAIOpenView();
    if (view.blocks) blocks = static_cast<int64_t>(view.blocks->size());
  }
  return L::WorkbenchConflictAIScope(conflictAIPath, std::to_string(blocks));
}

std::string ConflictAIPart::conflictAIReceiptLine() const {
  const model::ConflictAIReceipt& r = conflictAIReceipt;
  return L::WorkbenchConflictAIReceipt(r.Agent.empty() ? std::string("ACP") : r.Agent,
                                       r.Model.empty() ? std::string("—") : r.Model,
                                       std::to_string(r.BlockIDs.size()));
}

bool ConflictAIPart::conflictAINothingSent() const {
  return !conflictAISecretDigest.empty() && !session().conflictAIBusy;
}

// ---- the pair the state belongs to
// ------------------------------------------------

void ConflictAIPart::prepareConflictAI(const std::string& path) {
  if (path == conflictAIPath && shownRepoID(session()) == conflictAIRepoID) return;
  resetConflictAI();
  conflictAIPath = path;
  conflictAIRepoID = shownRepoID(session());
}

void ConflictAIPart::clearConflictAIState() {
  const uint64_t revision = conflictAICardsRevision;
  static_cast<ConflictAIState&>(*this) = ConflictAIState{};
  session().conflictAIBusy = false;
  session().conflictAIApplying = false;
  conflictAICardsRevision = revision + 1;
}

void ConflictAIPart::resetConflictAI() {
  // A request for the file left behind would keep the agent (and any of its
  // permission prompts) busy for nothing: it ends now, and its events and
  // completion are dropped.
  conflictAIRequest.cancel();
  conflictAIDigestLoad.cancel();
  clearConflictAIState();
}

// ---- the request
// -----------------------------------------------------------------

void ConflictAIPart::failConflictAI(const base::Err& err) {
  conflictAIErrCode = apperr::CodeOf(err);
  if (conflictAIErrCode.empty()) conflictAIErrCode = apperr::codes::Internal;
  conflictAIErrText = errorText(err);
  session().reportError(err);
  session().refresh();
}

void ConflictAIPart::suggestConflictWithAI() {
  requestConflictAI({});
}

void ConflictAIPart::sendConflictAISecret() {
  std::string digest = std::exchange(conflictAISecretDigest, {});
  // Only for the file the question named, in its own repository.
  if (digest.empty() || conflictAIOpenView().path != conflictAIPath ||
      shownRepoID(session()) != conflictAIRepoID) {
    return;
  }
  requestConflictAI(digest);
}

void ConflictAIPart::requestConflictAI(const std::string& confirmedSecret) {
  if (session().conflictAIBusy || session().conflictAIApplying) return;
  SessionPart& s = session();
  const ConflictAIView view = conflictAIOpenView();
  if (view.path.empty() || !view.blocks || view.blocks->empty() || !s.gitRepo) return;
  prepareConflictAI(view.path);
  conflictAIOpen = true;
  if (!s.services().AI || !s.services().AI->Configured()) {
    failConflictAI(apperr::New(apperr::codes::AIUnconfigured, "ai.conflict.suggest",
                               "no ACP agent configured"));
    return;
  }
  auto conflict = conflictAPI(s);
  if (!conflict) {
    failConflictAI(apperr::New(apperr::codes::AIUnsupported, "ai.conflict.suggest",
                               "conflict suggestions are unavailable"));
    return;
  }
  std::vector<std::string> ids;
  ids.reserve(view.blocks->size());
  for (const model::ConflictBlock& b : *view.blocks) ids.push_back(b.ID);

  const std::string path = view.path;
  const std::string repoID = conflictAIRepoID;
  {
    const bool open = conflictAIOpen;
    clearConflictAIState();
    conflictAIOpen = open;
    conflictAIPath = path;
    conflictAIRepoID = repoID;
  }
  session().conflictAIBusy = true;
  conflictAIScope = {.Path = path,
                     .Blocks = static_cast<int64_t>(ids.size()),
                     .BlockIDs = ids,
                     .Bytes = 0,
                     .BytesLimit = 0,
                     .Truncated = false,
                     .Skipped = 0};
  conflictAIDigestLoad.cancel();  // the request brings a receipt of its own
  auto run = std::make_shared<service::ConflictSuggestionRun>();
  // Only the newest request owns the busy flag: an older one's events and
  // end are dropped. No repository rule: another repository only hides the
  // dialog, so the end still frees the busy flag, and lands only for its
  // own file and repository.
  conflictAIRequest.start(
      s, "ai.conflict.suggest", TaskKind::Normal, "",
      [conflict, repoID, path, ids, confirmedSecret, run](
          const base::Context& ctx, const Stream<model::AIEvent>::Emit& emit) -> base::Err {
        *run = conflict->SuggestConflictResolutionStream(
            ctx, repoID, path, ids, confirmedSecret, [&emit](const model::AIEvent& e) { emit(e); });
        return run->Err;
      },
      [this](model::AIEvent e) {
        applyConflictAIEvent(e);
        session().refresh();
      },
      [this, path, repoID, run](const base::Err& err) {
        session().conflictAIBusy = false;
        conflictAICancel = nullptr;
        conflictAIStatus.clear();
        if (conflictAIPath != path || shownRepoID(session()) != repoID) {
          session().refresh();
          return;
        }
        if (!run->SecretDigest.empty()) {
          // Nothing was sent: the user is asked, with the file named.
          conflictAISecretDigest = run->SecretDigest;
          session().requestConfirm(conflictai::ConfirmAIConflictSecret{run->Outcome.Scope.Secrets});
          return;
        }
        applyConflictAIOutcome(err, run->Outcome);
      });
  if (conflictAIRequest.running()) {
    conflictAICancel = [this] { conflictAIRequest.interrupt(); };
  } else {
    session().conflictAIBusy = false;
  }
  s.refresh();
}

void ConflictAIPart::applyConflictAIEvent(const model::AIEvent& e) {
  if (e.Kind == model::ai_event_kind::Tool) {
    if (std::string t = trimmed(e.Title); !t.empty()) conflictAIStatus = std::move(t);
  } else if (e.Kind == model::ai_event_kind::Message) {
    conflictAIStream += e.Text;
  } else if (e.Kind == model::ai_event_kind::Thought) {
    if (std::string t = trimmed(e.Text); !t.empty()) conflictAIStatus = std::move(t);
  }
}

void ConflictAIPart::applyConflictAIOutcome(const base::Err& err,
                                            const model::ConflictAIOutcome& outcome) {
  // An early failure carries no scope: the preset one stays.
  if (!outcome.Scope.Path.empty()) conflictAIScope = outcome.Scope;
  if (!outcome.Receipt.Path.empty()) conflictAIReceipt = outcome.Receipt;
  conflictAISuggestions = outcome.Suggestions;
  conflictAIEdits.clear();
  for (const model::ConflictSuggestion& s : conflictAISuggestions) {
    conflictAIEdits.push_back(s.Proposed);
  }
  ++conflictAICardsRevision;
  conflictAIUnparsed = outcome.Unparsed;
  conflictAIUnknown = outcome.Unknown;
  conflictAIDuplicates = outcome.Duplicates;
  conflictAIUnterminated = outcome.Unterminated;
  conflictAIRaw = outcome.Raw;
  conflictAIEmpty = !err && base::TrimSpace(conflictAIRaw).empty() && conflictAISuggestions.empty();
  conflictAIStale = false;
  if (err) {
    failConflictAI(err);
    return;
  }
  conflictAIErrCode.clear();
  conflictAIErrText.clear();
  session().clearError();
  session().refresh();
}

void ConflictAIPart::cancelConflictAISuggest() {
  if (!conflictAICancel) return;
  conflictAICancel();
  conflictAIStatus = L::WorkbenchAICancelling();
  session().refresh();
}

void ConflictAIPart::closeConflictAIModal() {
  if (session().conflictAIBusy) cancelConflictAISuggest();
  conflictAIOpen = false;
  session().refresh();
}

void ConflictAIPart::dismissConflictAIModal() {
  conflictAIOpen = false;
  session().refresh();
}

// ---- one proposal applied
// ---------------------------------------------------------

void ConflictAIPart::updateConflictViewAfterApply(
    const model::ConflictResult& result, const std::vector<model::ConflictBlock>& oldBlocks,
    const std::vector<std::string>& oldDrafts) {
  SessionPart& s = session();
  // The view takes the new blocks, with its drafts following them, reads the
  // status and the diff again and shows the resolved toast.
  s.conflictViewWrite = {result, oldBlocks, oldDrafts};
  s.events.publish(
      conflictai::ProposalWritten{conflictAIOpenView().kind == ConflictAIView::Kind::ThreeWay});
  s.conflictViewWrite = {};
  if (!result.Resolved) s.ShowToast(L::WorkbenchConflictAIApplied());
}

void ConflictAIPart::applyConflictAISuggestion(int index) {
  if (session().conflictAIBusy || session().conflictAIApplying || conflictAIStale) return;
  if (index < 0 || static_cast<size_t>(index) >= conflictAISuggestions.size()) return;
  SessionPart& s = session();
  const ConflictAIView view = conflictAIOpenView();
  auto conflicts = s.services().Conflicts();
  if (view.path.empty() || view.path != conflictAIPath || !s.gitRepo || !conflicts ||
      shownRepoID(s) != conflictAIRepoID) {
    return;
  }
  const auto at = static_cast<size_t>(index);
  const std::string blockID = conflictAISuggestions[at].BlockID;
  const std::string edit = at < conflictAIEdits.size() ? conflictAIEdits[at] : std::string();
  if (base::TrimSpace(edit).empty()) return;
  // The agent's lines come without CR: in a CRLF file each written line gets
  // its CR back, so the file's line ends stay alike. Nothing is trimmed.
  const model::ConflictBlock* block = conflictAIBlock(blockID, nullptr);
  const std::string text = conflictAITextForFile(edit, block && conflictAIBlockCRLF(*block));
  const std::vector<model::ConflictBlock> oldBlocks = *view.blocks;
  const std::vector<std::string> oldDrafts =
      view.drafts ? *view.drafts : std::vector<std::string>();
  session().conflictAIApplying = true;
  s.refresh();
  const std::string repoID = conflictAIRepoID;
  const std::string path = conflictAIPath;
  auto out = std::make_shared<model::ConflictResult>();
  // The file as this write leaves it, for the proposals left to go on with.
  auto digest = std::make_shared<std::optional<std::string>>();
  s.background(
      "git.conflict.ai.apply", TaskKind::Normal,
      [conflicts, ai = conflictAPI(s), repoID, path, blockID, text, out,
       digest](const base::Context& ctx) -> base::Err {
        auto got = conflicts->ApplyConflictResult(ctx, repoID, path, blockID, text);
        if (!got) return got.error();
        *out = std::move(*got);
        if (ai && !out->Resolved) {
          if (auto now = ai->ConflictSuggestionDigest(ctx, repoID, path)) *digest = std::move(*now);
        }
        return base::Err{};
      },
      [this, repoID, path, blockID, out, digest, oldBlocks, oldDrafts](const base::Err& err) {
        session().conflictAIApplying = false;
        SessionPart& s = session();
        if (shownRepoID(s) != repoID || conflictAIPath != path ||
            conflictAIOpenView().path != path) {
          s.refresh();
          return;
        }
        if (err) {
          s.reportError(err);
          s.refresh();
          return;
        }
        s.clearError();
        conflictAIApplied = true;
        // This write was the dialog's own and changed only the applied
        // block: the others still stand where the proposals found them, so
        // the receipt follows the file. A file that could not be read again
        // leaves them stale.
        if (*digest) {
          conflictAIReceipt.Digest = std::move(**digest);
        } else {
          conflictAIStale = true;
        }
        std::vector<model::ConflictSuggestion> suggestions;
        std::vector<std::string> edits;
        for (size_t i = 0; i < conflictAISuggestions.size(); ++i) {
          if (conflictAISuggestions[i].BlockID == blockID) continue;
          suggestions.push_back(conflictAISuggestions[i]);
          edits.push_back(i < conflictAIEdits.size() ? conflictAIEdits[i] : std::string());
        }
        conflictAISuggestions = std::move(suggestions);
        conflictAIEdits = std::move(edits);
        ++conflictAICardsRevision;
        updateConflictViewAfterApply(*out, oldBlocks, oldDrafts);
        s.refresh();
      });
}

// ---- staleness
// -----------------------------------------------------------------------

void ConflictAIPart::markConflictAIStale(const std::string& path) {
  if (!conflictAIPath.empty() && conflictAIPath == path && !conflictAIReceipt.Digest.empty()) {
    conflictAIStale = true;
  }
}

void ConflictAIPart::recheckConflictAI(const std::string& path) {
  if (path != conflictAIPath || conflictAIReceipt.Digest.empty()) return;
  if (session().conflictAIBusy || session().conflictAIApplying) return;
  auto conflict = conflictAPI(session());
  if (!conflict) return;
  const std::string repoID = shownRepoID(session());
  const std::string digest = conflictAIReceipt.Digest;
  conflictAIDigestLoad.start(
      session(), "ai.conflict.fingerprint", TaskKind::Normal, repoID,
      [conflict, repoID, path](const base::Context& ctx) {
        return conflict->ConflictSuggestionDigest(ctx, repoID, path);
      },
      [this, path, digest](base::Result<std::string> now) {
        if (path != conflictAIPath) return;
        if (!now) {
          // Unknown is not unchanged: proposals marked stale stay so.
          conflictAIDigestErr = errorText(now.error());
        } else {
          conflictAIStale = *now != digest;
          conflictAIDigestErr.clear();
        }
        session().refresh();
      });
}

}  // namespace larkspire::views

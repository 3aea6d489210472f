/*
 * Works out everything the commit bar shows from the workbench part, its session and a time passed
 * in; it draws nothing and changes neither. commitBar gathers the pieces: the summary of what a
 * commit would take, the subject counter, the recent messages, the hints and the button states. A
 * bare repository ends that early with an otherwise empty view. Hints expire, so the view also
 * says how soon it must be built again. Lengths and cuts count characters as a reader sees them,
 * found with ICU, so no cut splits one.
 */
#include "views/workbench/commit_bar.h"

#include <fmt/format.h>
#include <unicode/ubrk.h>

#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The byte offsets at which the characters of text end, in order. Undecodable
// bytes stand in as U+FFFD each, so they count one apiece and never merge.
std::vector<size_t> characterEnds(std::string_view text) {
  // ICU's break iterator works on UTF-16 while callers need byte offsets, so byteAt records for
  // each unit where its code point starts in text.
  std::u16string units;
  std::vector<size_t> byteAt;  // the byte offset of each unit, then the end
  units.reserve(text.size());
  byteAt.reserve(text.size() + 1);
  for (size_t pos = 0; pos < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text, pos);
    const char32_t c = r.invalid() ? base::kRuneError : r.rune;
    // Code points above U+FFFF take two units. U+1F600 less 0x10000 is 0xF600, which splits into
    // 0xD83D and 0xDE00. Both units get the same byte offset, which keeps byteAt in step with
    // units.
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
      byteAt.push_back(pos);
      byteAt.push_back(pos);
    } else {
      units.push_back(static_cast<char16_t>(c));
      byteAt.push_back(pos);
    }
    pos += r.size;
  }
  // The last boundary ICU reports equals the number of units, one past the last unit, so byteAt
  // needs this extra entry.
  byteAt.push_back(text.size());

  std::vector<size_t> ends;
  UErrorCode status = U_ZERO_ERROR;
  UBreakIterator* it =
      ubrk_open(UBRK_CHARACTER, "", units.data(), static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) {
    // Without ICU's rules each code point counts.
    for (size_t i = 1; i < byteAt.size(); ++i) {
      // The second half of a surrogate pair repeats the offset of the first and must not count
      // again: one four-byte character gives offsets 0, 0, 4 and the single end 4.
      if (byteAt[i] != byteAt[i - 1]) ends.push_back(byteAt[i]);
    }
    return ends;
  }
  // The iterator starts at 0, so the first result is already the end of a character. An "e"
  // followed by a combining accent of two bytes has offsets 0, 1, 3 and one boundary at unit 2,
  // giving the single end 3. Empty text gives no ends.
  for (int32_t b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
    ends.push_back(byteAt[static_cast<size_t>(b)]);
  }
  ubrk_close(it);
  return ends;
}

// A zero time means there is nothing to hint at. A hint is gone once its age reaches kHintLife
// exactly.
bool hintShown(const base::Time& at, const base::Time& now) {
  return !at.IsZero() && now.Sub(at) < kHintLife;
}

// How long a hint shown at now stays.
std::chrono::milliseconds hintLeft(const base::Time& at, const base::Time& now) {
  // The cast drops fractions, so 0.4 ms left would become 0. At least 1 ms is returned, so a
  // redraw that comes slightly early asks for another one instead of none.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kHintLife - now.Sub(at));
  return std::max(left, std::chrono::milliseconds(1));
}

bool isBare(const SessionPart& s) {
  return s.gitRepo && s.gitRepo->Bare;
}

}  // namespace

// Trimming first keeps leading blank lines from giving an empty subject; trimming again removes
// blanks before the line break. "\n fix bug \r\nbody" becomes "fix bug".
std::string firstMessageLine(std::string_view text) {
  std::string_view t = base::TrimSpace(text);
  const size_t cut = t.find_first_of("\r\n");
  if (cut != std::string_view::npos) t = t.substr(0, cut);
  return std::string(base::TrimSpace(t));
}

int64_t characterCount(std::string_view text) {
  return static_cast<int64_t>(characterEnds(text).size());
}

// Cuts where the nth character ends: for "abc" and n = 2 the ends are 1, 2, 3, so two bytes stay.
// Zero or less gives an empty string, and n at or above the count gives the whole text.
std::string firstCharacters(std::string_view text, int64_t n) {
  if (n <= 0) return {};
  const std::vector<size_t> ends = characterEnds(text);
  if (static_cast<size_t>(n) >= ends.size()) return std::string(text);
  return std::string(text.substr(0, ends[static_cast<size_t>(n) - 1]));
}

int64_t commitSubjectLength(std::string_view text) {
  return characterCount(firstMessageLine(text));
}

// Staged files win: once there is one, stage-all has no effect on the text. With none staged and
// stage-all on, the text counts the files that are neither staged nor in conflict. If that count
// is 0 too, it falls through to the staged text with zero files.
commitSummaryView commitSummary(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  commitSummaryView v;
  const int64_t staged = s.gitStatus ? s.gitStatus->Staged : 0;
  if (staged > 0) {
    int64_t added = 0, removed = 0;
    for (const model::Change& c : s.gitStatus->Changes) {
      if (!c.Staged) continue;
      added += c.Additions;
      removed += c.Deletions;
    }
    v.staged = true;
    v.text = L::WorkbenchStaged();
    v.text += ' ';
    v.text += L::WorkbenchHistoryFiles(staged);
    v.text += fmt::format(" · +{} \u2212{}", added, removed);
    return v;
  }
  if (part.gitStageAll && s.gitStatus) {
    const auto n = std::count_if(s.gitStatus->Changes.begin(), s.gitStatus->Changes.end(),
                                 [](const model::Change& c) { return !c.Staged && !c.Conflict; });
    if (n > 0) {
      v.text = L::WorkbenchStageAllWillInclude(std::to_string(n));
      return v;
    }
  }
  v.text = L::WorkbenchStaged();
  v.text += ' ';
  v.text += L::WorkbenchHistoryFiles(0);
  return v;
}

// Repeats the two formats of commitSummary with sample digits, so a change to the wording there
// has to be made here as well. 888 and 8888 are not limits.
std::vector<std::string> commitSummaryRoom() {
  return {L::WorkbenchStaged() + " " + L::WorkbenchHistoryFiles(888) + " · +8888 \u22128888",
          L::WorkbenchStageAllWillInclude("888")};
}

// An empty subject leaves the counter hidden. The warning starts one character past
// kSubjectAdvice, not at it.
subjectCounterView subjectCounter(std::string_view message) {
  subjectCounterView v;
  const int64_t n = commitSubjectLength(message);
  if (n < 1) return v;
  v.shown = true;
  v.text = fmt::format("{}/{}", n, kSubjectAdvice);
  v.warn = n > kSubjectAdvice;
  return v;
}

std::string commitDoneText(const model::Commit& made, bool amended) {
  return amended ? L::WorkbenchAmendDone(made.Short)
                 : L::WorkbenchCommitDone(made.Files, made.Short);
}

std::string recentMessageLabel(size_t index, std::string_view message) {
  const std::string subject = firstMessageLine(message);
  std::string shown = firstCharacters(subject, kRecentLabelChars);
  // The shortened text is a prefix of the subject, so comparing byte sizes is enough to tell
  // whether anything was cut.
  if (shown.size() < subject.size()) shown += "…";
  return fmt::format("{}. {}", index + 1, shown);
}

// The action is tested before the kind, so the abort and stash texts apply only to snapshots whose
// action has no text of its own; whatever is left reads as a discarded file. earlier counts the
// snapshots undone along with this one and matters only for files restored from a stash: 2 earlier
// ones read as 3 files.
recoveryHintView recoveryHint(const model::Snapshot& s, size_t earlier) {
  namespace A = model::snapshot_action;
  const std::string& a = s.Action;
  const std::string files = std::to_string(s.Files);
  if (a == A::ResetHard) return {L::WorkbenchResetSaved(), L::WorkbenchUndoReset()};
  if (a == A::ResetMixed) return {L::WorkbenchResetMixedSaved(), L::WorkbenchUndoResetMixed()};
  if (a == A::DiscardBatch) return {L::WorkbenchBatchDiscardSaved(files), L::WorkbenchUndoReset()};
  if (a == A::CleanUntracked) return {L::WorkbenchCleanSaved(files), L::WorkbenchUndoReset()};
  if (a == A::WorktreeRemove) return {L::WorkbenchWorktreeRemoveSaved(), L::WorkbenchUndoReset()};
  if (a == A::SubmoduleRemove) {
    return {L::WorkbenchSubmoduleRemoveSaved(), L::WorkbenchUndoReset()};
  }
  if (a == A::StashSelection) return {L::WorkbenchStashSelectionSaved(), L::WorkbenchUndoReset()};
  if (a == A::RestoreStashSelection) {
    return {L::WorkbenchRestoreStashSelectionSaved(), L::WorkbenchUndoRestore()};
  }
  if (a == A::RestoreStashFile || a == A::RestoreStashFiles) {
    // Several files restored at once are undone together.
    if (earlier > 0) {
      return {L::WorkbenchStashFilesRestored(std::to_string(earlier + 1)),
              L::WorkbenchUndoRestore()};
    }
    return {L::WorkbenchStashFileRestored(s.Path), L::WorkbenchUndoRestore()};
  }
  if (a == A::RestoreCommitFile) {
    return {L::WorkbenchCommitFileRestoredSaved(s.Path), L::WorkbenchUndoRestore()};
  }
  if (a == A::ResolveConflict) return {L::WorkbenchResolveSaved(s.Path), L::WorkbenchUndoFile()};
  if (a == A::ExportOverwrite) {
    return {L::WorkbenchExportOverwriteSaved(s.Path), L::WorkbenchUndoFile()};
  }
  if (a == A::ForcePush) return {L::WorkbenchForcePushSaved(s.Path), L::WorkbenchUndoForcePush()};
  if (a == A::BranchDelete) {
    return {L::WorkbenchBranchDeleteSaved(s.Path), L::WorkbenchUndoBranchDelete()};
  }
  if (s.Kind == model::snapshot_kind::Abort) {
    return {L::WorkbenchAbortSaved(), L::WorkbenchUndoAbort()};
  }
  if (s.Kind == model::snapshot_kind::Stash) {
    return {L::WorkbenchStashDropped(s.Path), L::WorkbenchUndoDropStash()};
  }
  return {L::WorkbenchDiscarded(s.Path), L::WorkbenchUndoDiscard()};
}

// Until the identity has been loaded it does not count as missing, so the bar raises no false
// alarm at the start. A name or email of blanks alone counts as missing.
bool identityMissing(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  return s.gitIdentityLoaded && (base::TrimSpace(s.gitIdentityName).empty() ||
                                 base::TrimSpace(s.gitIdentityEmail).empty());
}

bool commitButtonEnabled(const WorkbenchPart& part) {
  const SessionPart& s = part.session();
  if (!s.repoReady() || isBare(s)) return false;
  if (base::TrimSpace(part.gitCommitMessage).empty()) return false;
  const bool staged = s.gitStatus && s.gitStatus->Staged > 0;
  // Amending needs nothing staged, since it may just reword the last message.
  if (!staged && !part.gitStageAll && !part.gitAmend) return false;
  return !operationInProgress(s) && !identityMissing(part);
}

commitBarView commitBar(const WorkbenchPart& part, const base::Time& now) {
  const SessionPart& s = part.session();
  commitBarView v;
  v.bare = isBare(s);
  // All other fields keep their defaults, including the disabled commit button.
  if (v.bare) return v;
  v.placeholder = L::WorkbenchCommitPlaceholderShort(shortcutFor(runningSystem(), {"⌘", "⏎"}));
  v.summary = commitSummary(part);
  v.counter = subjectCounter(part.gitCommitMessage);
  v.amendWarning = part.gitAmend && part.amendTouchesPushedTip();
  v.identityButton = identityMissing(part);
  for (size_t i = 0; i < part.gitRecentMessages.size(); ++i) {
    v.recent.push_back(recentMessageLabel(i, part.gitRecentMessages[i]));
  }

  // Keeps the shortest remaining time, so with 4000 ms and 1500 ms left the redraw comes after
  // 1500 ms, when the first hint runs out. With no hint shown, redrawAfter stays unset.
  auto soonest = [&v](std::chrono::milliseconds left) {
    if (!v.redrawAfter || left < *v.redrawAfter) v.redrawAfter = left;
  };
  // A commit of another repository is not this one's to undo or push.
  const bool lastHere = s.gitRepo && s.lastCommitRepo() == s.gitRepo->ID;
  if (lastHere && hintShown(s.lastCommitAt(), now)) {
    v.commitHint = commitDoneText(s.lastCommit(), s.lastCommitAmended());
    soonest(hintLeft(s.lastCommitAt(), now));
  }
  if (hintShown(s.gitSnapshotAt(), now)) {
    v.recovery = recoveryHint(s.gitLastSnapshot(), s.gitUndoEarlier().size());
    soonest(hintLeft(s.gitSnapshotAt(), now));
  }

  v.commitLabel = L::WorkbenchCommit();
  v.commitShortcut = shortcutFor(runningSystem(), {"⌘", "⏎"});
  v.pushLabel = L::WorkbenchPush();
  v.pushLabel += "  ";
  v.pushLabel += shortcutFor(runningSystem(), {"⌘", "⇧", "P"});
  v.commitEnabled = commitButtonEnabled(part);
  // Busy and enabled are set independently: a running commit leaves commitEnabled as
  // commitButtonEnabled found it.
  v.commitBusy = part.gitCommitBusy;
  return v;
}

}  // namespace larkspire::views

#pragma once

// What the commit bar shows, decided on the workbench part and the session
// alone so tests need no Qt: the summary of what will be committed, the
// subject counter, which hints and buttons show and whether Commit may run.
// The widget (views/workbench/widgets/commit_bar.h) only draws this and calls
// the part.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"
#include "model/snapshot.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

// The subject line: the text trimmed, cut at its first line break, trimmed
// again.
std::string firstMessageLine(std::string_view text);

// Characters as a reader counts them: extended grapheme clusters, so a CJK
// character, an emoji (skin tones and joined families included) and a
// letter with its combining marks are one each. A byte that is not UTF-8
// counts as one.
int64_t characterCount(std::string_view text);
// The first n characters of text (never cutting a cluster).
std::string firstCharacters(std::string_view text, int64_t n);

// The number of characters of firstMessageLine(text).
int64_t commitSubjectLength(std::string_view text);

// The advised subject length: longer subjects are shown, never refused.
inline constexpr int64_t kSubjectAdvice = 72;
// Recent messages are listed by their first 64 characters.
inline constexpr int64_t kRecentLabelChars = 64;
// How long the commit and recovery hints stay.
inline constexpr std::chrono::seconds kHintLife{60};

// The summary before the counter: "Staged 2 files · +10 −3", or what
// stage-all will take when nothing is staged.
struct commitSummaryView {
  bool staged = false;  // the dot in the success colour
  std::string text;
  bool operator==(const commitSummaryView&) const = default;
};
commitSummaryView commitSummary(const WorkbenchPart& part);
// The widest summaries of everyday counts (three-digit files, four-digit
// lines), in the current language: the bar keeps room for them from the
// start, so the options after the summary stay put as the counts grow.
std::vector<std::string> commitSummaryRoom();

// "n/72" for a subject of n characters, shown from 1; warns past 72.
struct subjectCounterView {
  bool shown = false;
  std::string text;
  bool warn = false;
  bool operator==(const subjectCounterView&) const = default;
};
subjectCounterView subjectCounter(std::string_view message);

// "n. subject" of the recent message at index (0-based), the subject cut to
// 64 characters and "…" when longer.
std::string recentMessageLabel(size_t index, std::string_view message);

// What a commit just made says of itself: the files it committed, or, for
// an amend, that it replaced the last commit (its staged count would leave
// out the files the commit already held).
std::string commitDoneText(const model::Commit& made, bool amended);

// The text and the restore button's label of the recovery hint for a
// snapshot, by the action that left it; earlier counts the older snapshots
// of the same action that the undo restores with it.
struct recoveryHintView {
  std::string text;
  std::string button;
  bool operator==(const recoveryHintView&) const = default;
};
recoveryHintView recoveryHint(const model::Snapshot& snapshot, size_t earlier = 0);

// Whether the Commit button is enabled: a repository ready, a message,
// something to commit (staged, stage-all or amend), no operation in progress
// and, once loaded, an identity with a name and an e-mail.
bool commitButtonEnabled(const WorkbenchPart& part);
// Whether the identity was loaded and lacks its name or e-mail.
bool identityMissing(const WorkbenchPart& part);

// Everything the bar shows at now.
struct commitBarView {
  bool bare = false;  // only the read-only row
  std::string placeholder;
  commitSummaryView summary;
  subjectCounterView counter;
  bool amendWarning = false;  // Amend on over the upstream's tip
  bool identityButton = false;
  std::vector<std::string> recent;           // the Recent menu; empty: no button
  std::optional<std::string> commitHint;     // the last commit, for 60 s
  std::optional<recoveryHintView> recovery;  // the last snapshot, for 60 s
  std::string commitLabel;
  std::string commitShortcut;
  std::string pushLabel;  // "Push" and its shortcut
  bool commitEnabled = false;
  bool commitBusy = false;
  // Draw again after this long: a shown hint expires.
  std::optional<std::chrono::milliseconds> redrawAfter;
};
commitBarView commitBar(const WorkbenchPart& part, const base::Time& now);

}  // namespace larkspire::views

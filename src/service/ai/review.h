#pragma once

// The review of uncommitted changes: which changes a review covers, the risk
// marks of each path, the prompt sent to the agent and the receipt that
// proves what it covered. The AI service's ReviewMap, ReviewFingerprint and
// ReviewChangesStream are built on these.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "config/settings.h"
#include "model/ai.h"
#include "model/diff.h"
#include "model/status.h"

namespace larkspire::service {

// The limits of a review prompt: files with a diff section, bytes of diff
// text, bytes of one file's hunk text.
inline constexpr int64_t kReviewFilesLimit = 40;
inline constexpr int64_t kReviewBytesLimit = 98'304;
inline constexpr int64_t kReviewFileBytesLimit = 16'384;

// What follows a diff text that a limit cut.
inline constexpr std::string_view kCutMark = "\n… [truncated] …";

// The changes a review or a commit draft covers: the staged ones when the
// status counts any, else the unstaged ones (untracked files included);
// conflicted changes never. Status order is kept.
struct ReviewCandidates {
  std::vector<model::Change> Changes;
  bool StagedOnly = false;  // the candidates are the staged changes
};
ReviewCandidates reviewCandidates(const model::Worktree& status);

// Path rules; each looks at the base name (trailing slashes dropped).
//
// A file that usually holds secrets: environment files, keys and
// certificates, default SSH private keys, anything named for credentials
// except Markdown.
bool looksSecretPath(std::string_view path);
// A lock file, a build or vendored folder, minified or generated code.
bool looksGeneratedPath(std::string_view path);
// A source file that is not itself a test (Go, Python, JavaScript and
// TypeScript).
bool isSourcePath(std::string_view path);
// Where the tests of a source file would be, by the naming customs of its
// language; none for other files.
std::vector<std::string> testCandidates(std::string_view path);

// The folder of a repository-relative path; "." for a file at the top.
std::string reviewDir(std::string_view path);

// The map of candidates (already given their line counts): risk marks,
// totals, and one entry per folder sorted by path.
model::ChangeMap buildChangeMap(const std::vector<model::Change>& candidates, bool stagedOnly);

// The candidates whose paths were asked for, in candidate order. Fails with
// validation when nothing is asked, when nothing asked is a candidate, or
// when some path asked is no longer one.
base::Result<std::vector<model::Change>> selectChanges(const std::vector<model::Change>& candidates,
                                                       const std::vector<std::string>& paths);

// text cut to at most n bytes, moved back (at most three bytes) to the start
// of the UTF-8 character the cut falls inside; text that is not UTF-8 there
// is cut where asked.
std::string_view cutUTF8(std::string_view text, size_t n);

// A diff's hunks as prompt text: each header line, then each line as its
// kind character and text, every line ending in a line break.
std::string hunksText(const model::Diff& diff);

// Reads the diff of one selected change (the side the review reads).
using ReviewDiffFunc = std::function<base::Result<model::Diff>(const model::Change&)>;

// A review prompt and what it holds.
struct ReviewPrompt {
  std::string Text;
  model::AIScope Scope;
  std::vector<model::ReviewReceiptFile> Files;  // one per file with a diff section
};

// Builds the review prompt of the selected changes of the repository at root
// on branch. conflicts is the number of conflicted paths of the status. A
// diff that cannot be read counts as empty.
ReviewPrompt buildReviewPrompt(std::string_view root, std::string_view branch,
                               const std::vector<model::Change>& selected, bool stagedOnly,
                               int64_t conflicts, const ReviewDiffFunc& readDiff);

// A review prompt ready to send: the prompt, the repository's root folder
// (the agent's working folder) and the selected paths (the only files the
// agent may read, also those whose diff did not fit).
struct PreparedReview {
  ReviewPrompt Prompt;
  std::string Root;
  std::vector<std::string> Paths;
  bool StagedOnly = false;
};

// Who reviews: the agent's program name ("." when no command is set) and the
// model, as the settings (and LARKSPIRE_ACP_COMMAND) give them.
struct ReviewIdentity {
  std::string Agent;
  std::string Model;
};
ReviewIdentity reviewIdentity(const config::AISettings& ai);

}  // namespace larkspire::service

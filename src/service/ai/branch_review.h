#pragma once

// The branch review's parts below the AI service: what is gathered from the
// repository, the prompt and its diff sections, the digest of a review, and
// the findings read from the agent's reply. Exposed for tests and
// benchmarks; the service's operations are in ai.h.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"
#include "logging/slog.h"
#include "model/branch_review.h"
#include "model/diff.h"

namespace larkspire::service {

class Registry;

// Operation name of every branch review failure.
inline constexpr std::string_view kBranchReviewOp = "ai.review.branch";

// Limits of what one review sends.
inline constexpr size_t kBranchReviewMaxBases = 60;
inline constexpr int64_t kBranchReviewMaxCommits = 5000;
inline constexpr int64_t kBranchReviewListedCommits = 20;
inline constexpr size_t kBranchReviewListedFiles = 120;
inline constexpr int64_t kBranchReviewSentFiles = 40;
inline constexpr size_t kBranchReviewPayloadBytes = 98304;
inline constexpr size_t kBranchReviewSectionBytes = 16384;
inline constexpr size_t kBranchReviewMaxMatches = 200;
inline constexpr int64_t kBranchReviewMaxRange = 500;
inline constexpr size_t kBranchReviewTextBytes = 240;

// What a review of the current branch against a base covers, read from the
// repository.
struct branchReviewInput {
  std::string root;     // the repository's work folder
  std::string head;     // short branch name, "HEAD" when detached
  std::string headOID;  // the commits compared
  std::string baseRef;  // the base as asked for, trimmed
  std::string baseOID;
  std::string mergeBase;
  int64_t commits = 0;  // commits of the range, at most 5000
  bool commitsCapped = false;
  std::vector<model::BranchReviewCommit> commitList;  // the newest 20
  int64_t files = 0;                                  // changed files, all of them
  bool filesCapped = false;
  std::vector<model::BranchReviewFile> fileList;  // the first 120
};

// The line numbers, old and new side, of the hunks sent per file; files
// without a sent hunk have no entry.
using branchReviewDiffLines = std::unordered_map<std::string, std::unordered_set<int64_t>>;

// A built prompt: its text, the lines it sent and what it covers.
struct branchReviewPrompt {
  std::string text;
  branchReviewDiffLines lines;
  model::BranchReviewScope scope;
};

// Reads one file's diff between the merge base and the head.
using branchReviewDiffReader =
    std::function<base::Result<model::Diff>(const base::Context&, const std::string& path)>;

// One file's part of the diff payload.
struct branchReviewSection {
  std::string text;
  std::unordered_set<int64_t> lines;  // old and new line numbers of the hunks in text
  bool cut = false;                   // hunks were left out
};

// text on one line: line feeds become spaces, runs of white space one
// space, the ends trimmed; longer than limit bytes, it is cut at a character
// boundary within limit bytes, trimmed, and "…" is appended.
std::string branchReviewOneLine(std::string_view text, size_t limit);

// The name as Git resolves it to a commit; empty when it does not (or the
// name would be read as an option).
std::string branchReviewResolve(const git::Runner& runner, const base::Context& ctx,
                                std::string_view name);

// The repository's default branch for a review of the branch head: a
// remote's HEAD, else init.defaultBranch, main or master that exists; never
// head itself; empty when none.
std::string branchReviewDefault(const git::Runner& runner, const base::Context& ctx,
                                std::string_view head);

// The bases a review of the repository id could use, at most 60, the
// suggested one in Choice.
base::Result<model::BranchReviewBases> branchReviewBases(const base::Context& ctx, Registry& repos,
                                                         std::string_view id);

// What a review of the repository id against base covers.
base::Result<branchReviewInput> branchReviewInputs(const base::Context& ctx, Registry& repos,
                                                   std::string_view id, std::string_view base);

// The section of file in the diff payload; diff is null when it could not be
// read.
branchReviewSection branchReviewDiffSection(const model::BranchReviewFile& file,
                                            const model::Diff* diff);

// The prompt of a review of in, each listed file's diff read by read (whose
// failures are logged and sent as "[diff unavailable]").
base::Result<branchReviewPrompt> buildBranchReviewPrompt(const base::Context& ctx,
                                                         const branchReviewInput& in,
                                                         const branchReviewDiffReader& read,
                                                         const logging::SLogger& logger);

// SHA-256 of baseOID, NUL, headOID, NUL and the prompt, as 64 lower-case
// hexadecimal characters; empty when it cannot be computed.
std::string branchReviewDigest(std::string_view baseOID, std::string_view headOID,
                               std::string_view prompt);

// The findings of a reply and how many of them are not verified.
struct branchReviewFindingList {
  std::vector<model::BranchReviewFinding> findings;
  int64_t unverified = 0;
};

// The file:line citations of reply, checked against the sent lines of the
// readable paths (those with a diff section).
branchReviewFindingList branchReviewFindings(std::string_view reply,
                                             const branchReviewDiffLines& lines,
                                             const std::vector<std::string>& readable);

// The reply line around the match at [at, at+size): trimmed, without
// backticks or leading bullets, at most 240 bytes.
std::string branchReviewContextText(std::string_view reply, size_t at, size_t size);

// The key-value key of a repository's last receipt.
std::string branchReviewReceiptKey(std::string_view repoID);

// A stored receipt longer than this is not read.
inline constexpr size_t kBranchReviewReceiptMaxBytes = 64 << 10;

}  // namespace larkspire::service

#pragma once

// The records of one pull request in detail: its description and merge
// state, its commits and comments, a merge and a review, and the small
// helpers that read their words and shorten their texts.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::forge {

// "merge", "squash" or "rebase".
using MergeMethod = std::string;
// "comment", "approve" or "request_changes".
using ReviewEvent = std::string;

// The limits of one pull request's detail.
inline constexpr int kMaxCommits = 100;
inline constexpr int kMaxComments = 50;
inline constexpr std::size_t kMaxBodyChars = 4000;
inline constexpr std::size_t kMaxCommentChars = 2000;
inline constexpr std::size_t kMaxReviewChars = 8000;

// One pull request with its description and whether it can be merged.
struct PullRequestDetail {
  int64_t Number = 0;
  std::string Title;
  std::string Author;
  std::string State;  // normalizeState of the forge's word
  bool Draft = false;
  std::string Source;
  std::string Target;
  std::string URL;  // http(s) only; empty else
  std::string HeadSHA;
  std::string Body;        // at most 4000 characters
  std::string MergeState;  // "merged", "clean", "conflict", "blocked" or "unknown"
  std::vector<MergeMethod> MergeMethods;
  std::vector<ReviewEvent> ReviewEvents;
  base::Time CreatedAt;
  base::Time UpdatedAt;
};

struct Commit {
  std::string SHA;
  std::string Title;  // the first line of the message, trimmed
  std::string Author;
  base::Time CreatedAt;
};

struct Comment {
  std::string Author;
  std::string Body;  // at most 2000 characters
  std::string Path;  // the file it is attached to, or ""
  std::string URL;   // http(s) only; empty else
  base::Time CreatedAt;
};

struct MergeOptions {
  MergeMethod Method;
  bool DeleteBranch = false;  // remove the source branch once merged
  std::string Branch;         // the source branch (GitHub deletes it by name)
  std::string SHA;            // the head commit the caller saw; sent when not blank
};

struct MergeResult {
  bool Merged = false;
  std::string SHA;      // the merge or squash commit, when the forge names one
  std::string Message;  // GitHub only
  bool BranchDeleted = false;
  bool BranchDeleteFailed = false;
  base::Err BranchError;  // why the GitHub deletion did not happen
};

struct ReviewResult {
  ReviewEvent Event;
  bool Submitted = false;
};

// Trimmed and lower-cased, one of the three methods; "" and false else.
std::pair<MergeMethod, bool> ParseMergeMethod(std::string_view text);
// Trimmed and lower-cased, one of the three events; "" and false else.
std::pair<ReviewEvent, bool> ParseReviewEvent(std::string_view text);
// Whether the event needs a text: "comment" and "request_changes".
bool RequiresBody(std::string_view event);

// The trimmed text, cut to its first n characters (code points), trimmed
// again and ended with "…" when it is longer.
std::string clampText(std::string_view text, std::size_t n);
// The first line of a commit message, trimmed.
std::string commitSubject(std::string_view message);
// The name of a "Name <address>" author.
std::string bitbucketRawAuthor(std::string_view raw);
// The number of characters (code points) of a text; a byte that starts no
// valid sequence counts as one.
std::size_t charCount(std::string_view text);

}  // namespace larkspire::forge

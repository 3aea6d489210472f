#pragma once

// Records of the forge integration: the Git hosts of a repository's remotes
// and their pull requests, checks, commits, comments, merges and reviews.

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// A forge provider; empty for an unsupported host.
using ForgeProvider = std::string;

namespace forge_provider {
inline const ForgeProvider GitHub{"github"};
inline const ForgeProvider GitLab{"gitlab"};
inline const ForgeProvider Gitea{"gitea"};  // also Forgejo servers
inline const ForgeProvider Bitbucket{"bitbucket"};
}  // namespace forge_provider

// One Git host of the repository's remotes.
struct ForgeHost {
  std::string Host;         // host name
  ForgeProvider Detected;   // provider recognised from the host name
  ForgeProvider Provider;   // provider in use: Override when set, else Detected
  ForgeProvider Override;   // provider set by the user for this host
  bool Configured = false;  // an access token is stored for the host

  // Whether the host has a provider in use.
  bool Supported() const { return !Provider.empty(); }
};

// The states of a pull request.
namespace pull_request_state {
inline const std::string Open{"open"};
inline const std::string Closed{"closed"};
inline const std::string Merged{"merged"};
}  // namespace pull_request_state

// The summary of a pull request's checks.
namespace pull_request_checks_state {
inline const std::string None{"none"};
inline const std::string Pending{"pending"};
inline const std::string Passing{"passing"};
inline const std::string Failing{"failing"};
}  // namespace pull_request_checks_state

// Whether a pull request can be merged.
namespace pull_request_merge_state {
inline const std::string Clean{"clean"};
inline const std::string Blocked{"blocked"};
inline const std::string Conflict{"conflict"};
inline const std::string Merged{"merged"};
inline const std::string Unknown{"unknown"};
}  // namespace pull_request_merge_state

// The ways a pull request can be merged.
namespace pull_request_merge_method {
inline const std::string Merge{"merge"};
inline const std::string Squash{"squash"};
inline const std::string Rebase{"rebase"};
}  // namespace pull_request_merge_method

// The review actions on a pull request.
namespace pull_request_review_event {
inline const std::string Comment{"comment"};
inline const std::string Approve{"approve"};
inline const std::string RequestChanges{"request_changes"};
}  // namespace pull_request_review_event

// One pull request of a list.
struct PullRequest {
  int64_t Number = 0;
  std::string Title;
  std::string Author;
  std::string State;  // "open", "closed" or "merged"
  bool Draft = false;
  std::string Source;       // source branch
  std::string Target;       // target branch
  std::string URL;          // web page
  std::string ChecksState;  // "none", "pending", "passing" or "failing"
  int64_t ChecksPassed = 0;
  int64_t ChecksTotal = 0;
  base::Time UpdatedAt;
};

// One page of pull requests.
struct ForgePullRequests {
  ForgeProvider Provider;
  std::string Host;
  std::string Owner;
  std::string Repo;
  std::string DefaultBranch;       // the repository's default branch
  std::vector<PullRequest> Items;  // the page
  bool DraftSupported = false;     // the provider knows drafts
  int64_t Page = 0;                // page number
  bool HasMore = false;            // another page exists
  int64_t Cap = 0;                 // the most items listed in all
  bool Capped = false;             // the cap was reached
};

// One pull request in full.
struct PullRequestDetail {
  int64_t Number = 0;
  std::string Title;
  std::string Body;
  std::string Author;
  std::string State;  // "open", "closed" or "merged"
  bool Draft = false;
  std::string Source;                     // source branch
  std::string Target;                     // target branch
  std::string URL;                        // web page
  std::string HeadSHA;                    // source branch tip
  std::string MergeState;                 // "clean", "blocked", "conflict", "merged" or "unknown"
  std::vector<std::string> MergeMethods;  // methods allowed
  std::vector<std::string> ReviewEvents;  // review actions allowed
  base::Time CreatedAt;
  base::Time UpdatedAt;
};

// One check run of a pull request.
struct PullRequestCheck {
  std::string Name;
  std::string Status;      // in the provider's lower-case words
  std::string Conclusion;  // in the provider's lower-case words
  std::string URL;
};

// The checks of a pull request.
struct PullRequestChecks {
  std::string State;  // "none", "pending", "passing" or "failing"
  int64_t Passed = 0;
  int64_t Total = 0;
  std::vector<PullRequestCheck> Runs;
};

// One commit of a pull request.
struct PullRequestCommit {
  std::string SHA;
  std::string Title;
  std::string Author;
  base::Time CreatedAt;
};

// One comment on a pull request.
struct PullRequestComment {
  std::string Author;
  std::string Body;
  std::string Path;  // file of a review comment; empty for a general comment
  std::string URL;
  base::Time CreatedAt;
};

// A pull request to open.
struct CreatePullRequestRequest {
  std::string Title;
  std::string Body;
  std::string Source;  // source branch
  std::string Target;  // target branch
  bool Draft = false;
};

// A merge of a pull request.
struct MergePullRequestRequest {
  int64_t Number = 0;
  std::string Method;  // "merge", "squash" or "rebase"
  bool DeleteSourceBranch = false;
};

// What merging a pull request did.
struct PullRequestMergeResult {
  bool Merged = false;              // the provider merged it
  std::string SHA;                  // merge commit
  std::string Message;              // the provider's message
  bool BranchDeleted = false;       // the source branch was deleted
  bool BranchDeleteFailed = false;  // deleting it was asked for and failed
};

// A review to submit on a pull request.
struct PullRequestReviewRequest {
  int64_t Number = 0;
  std::string Event;  // "comment", "approve" or "request_changes"
  std::string Body;
};

// What submitting a review did.
struct PullRequestReviewResult {
  std::string Event;
  bool Submitted = false;
};

}  // namespace larkspire::model

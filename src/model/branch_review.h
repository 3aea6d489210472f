#pragma once

// Records of an AI review of a whole branch against a base: the candidate
// bases, what was sent, the findings, and the receipt that proves what a
// review covered.

#include <cstdint>
#include <string>
#include <vector>

#include "base/time.h"

namespace larkspire::model {

// A candidate base for a branch review.
struct BranchReviewBase {
  std::string Ref;   // ref name
  std::string Kind;  // see branch_review_base_kind
  std::string OID;   // its commit
};

// Where a candidate base comes from.
namespace branch_review_base_kind {
inline const std::string Upstream{"upstream"};
inline const std::string Default{"default"};
inline const std::string Remote{"remote"};
inline const std::string Local{"local"};
}  // namespace branch_review_base_kind

// The candidate bases of a branch review.
struct BranchReviewBases {
  std::string Head;                       // the branch under review
  std::string Upstream;                   // its upstream
  std::string Default;                    // the repository's default branch
  std::string Choice;                     // the base chosen by default
  std::vector<BranchReviewBase> Options;  // all candidates
};

// One commit sent to the reviewer.
struct BranchReviewCommit {
  std::string Short;
  std::string Author;
  std::string Subject;
};

// One file of the branch's diff.
struct BranchReviewFile {
  std::string Path;
  std::string Status;  // name-status letter
  int64_t Additions = 0;
  int64_t Deletions = 0;
  bool Binary = false;
};

// What a branch review covered.
struct BranchReviewScope {
  std::string Base;                            // base ref
  std::string BaseOID;                         // base commit
  std::string MergeBase;                       // merge base of base and head
  std::string Head;                            // head ref
  std::string HeadOID;                         // head commit
  int64_t Commits = 0;                         // commits on the branch
  int64_t CommitsSent = 0;                     // commits listed to the agent
  std::vector<BranchReviewCommit> CommitList;  // those commits
  int64_t Files = 0;                           // files changed
  int64_t FilesListed = 0;                     // files listed to the agent
  int64_t FilesSent = 0;                       // files whose diff was sent
  std::vector<BranchReviewFile> FileList;      // the listed files
  int64_t Bytes = 0;                           // bytes sent
  int64_t BytesLimit = 0;
  bool Truncated = false;  // content was cut
  int64_t Skipped = 0;     // files left out
  // What in the prompt looks like it holds a secret, in prompt order: the
  // base and the head by their names, each listed commit by its short hash,
  // each file (its name or its sent diff) by its path. The user is asked
  // before they go.
  std::vector<std::string> Secrets = {};
};

// One finding of the agent, tested against the diff.
struct BranchReviewFinding {
  std::string Path;  // the file
  int64_t Line = 0;  // the lines named
  int64_t EndLine = 0;
  std::string Text;       // the finding
  bool Verified = false;  // the lines lie in the new side of the branch's changes
  std::string Reason;     // why it is not verified
};

// Proof of what a branch review covered. Kept in the key-value state as JSON
// under its field names.
struct BranchReviewReceipt {
  std::string Base;  // the refs and commits reviewed
  std::string BaseOID;
  std::string Head;
  std::string HeadOID;
  std::string Digest;  // digest of the reviewed content
  std::string Agent;   // who reviewed
  std::string Model;
  int64_t Files = 0;  // files covered
  int64_t Bytes = 0;  // bytes sent
  base::Time CreatedAt;

  friend bool operator==(const BranchReviewReceipt&, const BranchReviewReceipt&) = default;
};

// The result of a branch review.
struct BranchReviewOutcome {
  std::string Text;                           // the review text
  BranchReviewScope Scope;                    // what was sent
  BranchReviewReceipt Receipt;                // proof of coverage
  std::vector<BranchReviewFinding> Findings;  // parsed findings
  int64_t Unverified = 0;                     // findings not verified
};

// What a branch review would cover now.
struct BranchReviewFingerprint {
  std::string Base;  // current refs and commits
  std::string BaseOID;
  std::string Head;
  std::string HeadOID;
  std::string Digest;  // digest of the content a review would send now

  // Whether receipt no longer proves a review of what would be sent now.
  // Only a non-empty digest equal to the receipt's, with both commits
  // unchanged, is fresh; the ref names are not compared.
  bool Stale(const BranchReviewReceipt& receipt) const;
};

}  // namespace larkspire::model

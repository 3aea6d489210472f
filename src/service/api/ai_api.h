#pragma once

// The window's AI assistant: which agent runs, the secrets of agent
// profiles, finding and probing agents, commit-message drafts and diff
// explanations. Prompts run one at a time; an agent may read only what the
// feature allows.
//
// The service may offer more than AIAPI: streamed drafts and explanations
// (AIStreamAPI), the change review (AIReviewAPI), the branch review
// (AIBranchReviewAPI) and conflict-block suggestions (AIConflictAPI). A screen
// asks for one with dynamic_cast on the window's AIAPI and offers the
// feature only when the cast succeeds.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/ai.h"
#include "model/branch_review.h"
#include "model/diff.h"
#include "model/status.h"

namespace larkspire::service {

// Receives each event of the agent's streamed reply, on the thread that reads
// the agent's output (never the main thread): it must be quick and
// thread-safe.
using AIEventFunc = std::function<void(const model::AIEvent&)>;

class AIAPI {
 public:
  virtual ~AIAPI() = default;

  // Signs in to the agent started as command and args with the
  // authentication method methodID.
  virtual base::Err Authenticate(const base::Context& ctx, std::string_view command,
                                 const std::vector<std::string>& args,
                                 std::string_view methodID) = 0;
  // Starts the agent, asks who it is, its models and its sign-in methods,
  // and stops it.
  virtual base::Result<model::AgentProbe> Probe(const base::Context& ctx, std::string_view command,
                                                const std::vector<std::string>& args) = 0;
  // Whether the settings name an agent command (and AI is enabled).
  virtual bool Configured() = 0;
  // The known agents installed on the machine. Never fails.
  virtual std::vector<model::AgentCandidate> DetectAgents() = 0;
  // The variables of the profile that have a stored value (name → true);
  // values are never returned.
  virtual std::map<std::string, bool> SecretStatus(std::string_view profileID,
                                                   const std::vector<std::string>& names) = 0;
  // Stores the value of one variable of the profile in the credential store.
  virtual base::Err SetEnvSecret(std::string_view profileID, std::string_view name,
                                 std::string_view value) = 0;
  virtual base::Err DeleteEnvSecret(std::string_view profileID, std::string_view name) = 0;
  // Asks the agent for a commit message of the changes about to be
  // committed.
  virtual model::CommitMessageDraft GenerateCommitMessage(const base::Context& ctx,
                                                          std::string_view repoID) = 0;
  // What a draft would send: files, bytes, and what is left out.
  virtual base::Result<model::AIScope> PrepareCommitMessage(const base::Context& ctx,
                                                            std::string_view repoID) = 0;
  // Asks the agent to explain the diff the request names. A diff whose text
  // looks like it holds a secret is sent only when confirmedSecret is the
  // SecretDigest of a refusal for the prompt as it is now; otherwise nothing
  // is sent.
  virtual model::DiffExplanation ExplainDiff(const base::Context& ctx,
                                             const model::DiffRequest& req,
                                             std::string_view confirmedSecret) = 0;
};

// Commit-message drafts and diff explanations that stream the agent's reply
// while it is written; each returns what GenerateCommitMessage or
// ExplainDiff would.
class AIStreamAPI {
 public:
  virtual ~AIStreamAPI() = default;

  virtual model::CommitMessageDraft GenerateCommitMessageStream(const base::Context& ctx,
                                                                std::string_view repoID,
                                                                const AIEventFunc& onEvent) = 0;
  virtual model::DiffExplanation ExplainDiffStream(const base::Context& ctx,
                                                   const model::DiffRequest& req,
                                                   std::string_view confirmedSecret,
                                                   const AIEventFunc& onEvent) = 0;
};

// A change review and the error that ended it; the outcome holds what was
// reached also after a failure.
struct ChangeReviewRun {
  model::ReviewOutcome Outcome;
  base::Err Err;
};

// The review of the uncommitted changes.
class AIReviewAPI {
 public:
  virtual ~AIReviewAPI() = default;

  // The changes a review would cover, with their folders, counts and risks.
  virtual base::Result<model::ChangeMap> ReviewMap(const base::Context& ctx,
                                                   std::string_view repoID) = 0;
  // The digest a review of paths would carry in its receipt now (64
  // lower-case hexadecimal characters); a difference from a receipt's digest
  // makes that review stale.
  virtual base::Result<std::string> ReviewFingerprint(const base::Context& ctx,
                                                      std::string_view repoID,
                                                      const std::vector<std::string>& paths) = 0;
  // What a review of paths would send now, with the files whose text looks
  // like it holds a secret; the agent is not asked.
  virtual base::Result<model::AIScope> ReviewScope(const base::Context& ctx,
                                                   std::string_view repoID,
                                                   const std::vector<std::string>& paths) = 0;
  // Reviews the changes of paths.
  virtual ChangeReviewRun ReviewChangesStream(const base::Context& ctx, std::string_view repoID,
                                              const std::vector<std::string>& paths,
                                              const AIEventFunc& onEvent) = 0;
};

// A branch review and the error that ended it; the outcome holds what was
// reached also after a failure.
struct BranchReviewRun {
  model::BranchReviewOutcome Outcome;
  base::Err Err;
};

// The review of the current branch against a base revision.
class AIBranchReviewAPI {
 public:
  virtual ~AIBranchReviewAPI() = default;

  // The bases to offer, with the suggested one.
  virtual base::Result<model::BranchReviewBases> ReviewBranchBases(const base::Context& ctx,
                                                                   std::string_view repoID) = 0;
  // What a review against base would send.
  virtual base::Result<model::BranchReviewScope> ReviewBranchScope(const base::Context& ctx,
                                                                   std::string_view repoID,
                                                                   std::string_view base) = 0;
  virtual BranchReviewRun ReviewBranchStream(const base::Context& ctx, std::string_view repoID,
                                             std::string_view base, const AIEventFunc& onEvent) = 0;
  // The receipt of the repository's last branch review; none when no review
  // was kept.
  virtual std::optional<model::BranchReviewReceipt> ReviewBranchReceipt(
      const base::Context& ctx, std::string_view repoID) = 0;
  // What a review against base would cover now, to compare with a receipt.
  virtual base::Result<model::BranchReviewFingerprint> ReviewBranchFingerprint(
      const base::Context& ctx, std::string_view repoID, std::string_view base) = 0;
};

// Conflict-block suggestions and the error that ended them; the outcome
// holds what was parsed of a partial reply also after a failure.
struct ConflictSuggestionRun {
  model::ConflictAIOutcome Outcome;
  base::Err Err;
  // Set when nothing was sent because the blocks look like they hold a
  // secret that was not confirmed (Outcome.Scope.Secrets names the file):
  // the digest of the file text that was looked through, to pass back once
  // the user agrees to send it.
  std::string SecretDigest = {};
};

// The agent's proposals for the conflict blocks of one file.
class AIConflictAPI {
 public:
  virtual ~AIConflictAPI() = default;

  // Asks for a resolution of the blocks blockIDs of the conflicted file path
  // (repository-relative). Blocks whose text looks like it holds a secret
  // are sent only when confirmedSecret is the SecretDigest of a refusal for
  // the file as it is now; otherwise nothing is sent.
  virtual ConflictSuggestionRun SuggestConflictResolutionStream(
      const base::Context& ctx, std::string_view repoID, std::string_view path,
      const std::vector<std::string>& blockIDs, std::string_view confirmedSecret,
      const AIEventFunc& onEvent) = 0;
  // The digest a suggestion for path would carry in its receipt now.
  virtual base::Result<std::string> ConflictSuggestionDigest(const base::Context& ctx,
                                                             std::string_view repoID,
                                                             std::string_view path) = 0;
};

}  // namespace larkspire::service

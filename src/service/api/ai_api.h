#pragma once

// The window's AI assistant: which agent runs, the secrets of agent
// profiles, finding and probing agents, commit-message drafts and diff
// explanations. Prompts run one at a time; an agent may read only what the
// feature allows.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/ai.h"
#include "model/diff.h"

namespace larkspire::service {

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
  // Asks the agent to explain the diff the request names.
  virtual model::DiffExplanation ExplainDiff(const base::Context& ctx,
                                             const model::DiffRequest& req) = 0;
};

}  // namespace larkspire::service

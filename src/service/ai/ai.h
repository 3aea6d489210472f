#pragma once

// The window's AI assistant: which agent program runs (settings, agent
// profiles, environment variables), the environment secrets a profile passes
// to its agent (kept in the credential store, never returned or logged), and
// the detection of installed agents from a table of known ones. Each
// operation reads a fresh settings snapshot, so a change in the settings
// counts from the next operation on. The service starts no agent until a
// feature needs one.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/settings.h"
#include "config/store.h"
#include "logging/slog.h"
#include "platform/secrets.h"
#include "service/api/ai_api.h"
#include "service/api/git_api.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::service {

class Registry;

// How to start one agent: the program, its arguments, extra environment
// entries (NAME=value, after the application's own, a later one winning),
// the working folder, and the application's version told to the agent.
struct AgentLaunch {
  std::string Command;
  std::vector<std::string> Args;
  std::vector<std::string> Env;
  std::string Cwd;
  std::string Version;
};

// Where profile secrets are kept: the credential store.
using SecretStore = platform::Secrets;

// The key-value store branch-review receipts are kept in.
class BranchReviewStore {
 public:
  virtual ~BranchReviewStore() = default;
  // The value under key; none when the key holds nothing.
  virtual base::Result<std::optional<std::string>> GetKV(const base::Context& ctx,
                                                         const std::string& key) = 0;
  virtual base::Err SetKV(const base::Context& ctx, const std::string& key,
                          const std::string& value) = 0;
};

// The database's key-value table as a BranchReviewStore.
std::shared_ptr<BranchReviewStore> NewDBBranchReviewStore(std::shared_ptr<store::DB> db);

// The name of the credential-store item that keeps variable name of the
// agent profile profileID.
std::string profileSecretKey(std::string_view profileID, std::string_view name);

class AI : public AIAPI {
 public:
  // Answers an agent's permission request with the chosen option's id, or
  // empty for none. Called on the thread that reads the agent's output.
  using PermissionFunc = std::function<std::string(const model::PermissionRequest&)>;

  // cfg may be null (the defaults: no agent); git and repos are the window's
  // Git service and its registry of open repositories; logger may be empty.
  static std::shared_ptr<AI> NewAI(std::shared_ptr<config::Store> cfg, std::shared_ptr<GitAPI> git,
                                   std::shared_ptr<Registry> repos, logging::SLogger logger,
                                   std::string version);
  AI(const AI&) = delete;
  AI& operator=(const AI&) = delete;
  ~AI() override;

  void SetSecretStore(std::shared_ptr<SecretStore> secrets);
  void SetBranchReviewStore(std::shared_ptr<BranchReviewStore> store);
  void SetPermissionHandler(PermissionFunc permission);
  // The handler agents' permission requests go to; empty before one is set.
  PermissionFunc permissionHandler() const;

  // Ends the service once: no agent starts after it. The shell calls it when
  // the window's services are released and at shutdown.
  void Close();
  // Whether Close has run.
  bool stopped() const;

  base::Err Authenticate(const base::Context& ctx, std::string_view command,
                         const std::vector<std::string>& args, std::string_view methodID) override;
  base::Result<model::AgentProbe> Probe(const base::Context& ctx, std::string_view command,
                                        const std::vector<std::string>& args) override;
  bool Configured() override;
  std::vector<model::AgentCandidate> DetectAgents() override;
  std::map<std::string, bool> SecretStatus(std::string_view profileID,
                                           const std::vector<std::string>& names) override;
  base::Err SetEnvSecret(std::string_view profileID, std::string_view name,
                         std::string_view value) override;
  base::Err DeleteEnvSecret(std::string_view profileID, std::string_view name) override;
  model::CommitMessageDraft GenerateCommitMessage(const base::Context& ctx,
                                                  std::string_view repoID) override;
  base::Result<model::AIScope> PrepareCommitMessage(const base::Context& ctx,
                                                    std::string_view repoID) override;
  model::DiffExplanation ExplainDiff(const base::Context& ctx,
                                     const model::DiffRequest& req) override;

  // What the prompt runner builds on.
  //
  // The agent command: empty when AI is off or no command is set; else the
  // active profile's, the ai.command setting's or LARKSPIRE_ACP_COMMAND's,
  // the first that is not blank, trimmed.
  std::string command() const;
  // The model to select: the active profile's, else the ai.model setting's;
  // empty for the agent's default.
  std::string activeModel() const;
  // How to start the agent of the settings in folder (whether AI is on or
  // not: that is command's test).
  AgentLaunch profile(std::string_view folder) const;
  // The NAME=value entries of the profile's variables: each from the
  // credential store, else from our own environment; an empty value gives
  // none, and a name holding "=" or NUL or a value holding NUL is skipped
  // with a warning (it cannot be passed to a program).
  std::vector<std::string> profileEnv(const config::AgentProfile& p) const;

 private:
  AI(std::shared_ptr<config::Store> cfg, std::shared_ptr<GitAPI> git,
     std::shared_ptr<Registry> repos, logging::SLogger logger, std::string version);

  config::AISettings settings() const;
  std::shared_ptr<SecretStore> secrets() const;

  const std::shared_ptr<config::Store> cfg_;
  const std::shared_ptr<GitAPI> git_;
  const std::shared_ptr<Registry> repos_;
  const logging::SLogger logger_;
  const std::string version_;
  // Every pooled agent lives under life_; Close ends it.
  base::Context life_;
  base::CancelFunc lifeCancel_;

  mutable std::mutex depsMu_;  // guards the three below
  std::shared_ptr<SecretStore> secrets_;
  std::shared_ptr<BranchReviewStore> reviewStore_;
  PermissionFunc permission_;

  mutable std::mutex mu_;  // guards closed_
  bool closed_ = false;
};

// One row of the table of known agents.
struct KnownAgent {
  std::string ID;
  std::string Name;
  std::string Command;            // program name looked for
  std::vector<std::string> Args;  // arguments that start it in agent mode
  bool CursorOnly = false;        // counts only when the program is the Cursor agent
};

// The known agents, in the order they are looked for.
const std::vector<KnownAgent>& knownAgents();

// The folders looked in for an agent program not on the search path, home
// being the user's home folder (empty or relative when unknown: then only
// the system folders).
std::vector<std::string> agentSearchFolders(std::string_view home);

// The installed known agents: each row whose program is found (on PATH, else
// in folders), the Cursor-only row only for the Cursor agent, and a row that
// reaches the same program file with the same arguments as an earlier one
// left out.
std::vector<model::AgentCandidate> detectAgentsIn(const std::vector<std::string>& folders);

// The program name is found as: the PATH hit, else the first of folders
// holding a non-folder of that name with an execute bit; empty when none.
std::string findAgentCommand(std::string_view name, const std::vector<std::string>& folders);

// Whether the program at path (links resolved) is the Cursor command-line
// agent.
bool isCursorCLI(std::string_view path);

// Two rows with equal keys start the same program file with the same
// arguments.
std::string agentDedupeKey(std::string_view path, const std::vector<std::string>& args);

}  // namespace larkspire::service

#pragma once

// The window's AI assistant: which agent program runs (settings, agent
// profiles, environment variables), the environment secrets a profile passes
// to its agent (kept in the credential store, never returned or logged), and
// the detection of installed agents from a table of known ones. Each
// operation reads a fresh settings snapshot, so a change in the settings
// counts from the next operation on. The service starts no agent until a
// feature needs one.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "acp/client.h"
#include "acp/types.h"
#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "config/store.h"
#include "logging/slog.h"
#include "platform/secrets.h"
#include "service/ai/review.h"
#include "service/api/ai_api.h"
#include "service/api/git_api.h"

namespace larkspire::store {
class DB;
}

namespace larkspire::service {

class Registry;
struct repoState;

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

// The agent client's start record for launch: the one place the two meet.
acp::Profile clientProfile(const AgentLaunch& launch);

// The key of the pooled conversation an agent started from p with model
// serves: command, arguments, folder, model and a digest of the environment
// entries (so secret values enter it only hashed). Two prompts with equal keys
// share one agent.
std::string conversationKey(const acp::Profile& p, std::string_view model);

// The error code of an agent client failure, as an Error of op with err as
// its cause; null for none. ctx is the context the failed request ran
// under: when it has ended, that decides between cancelled and timed out.
base::Err mapACPError(const base::Context& ctx, std::string op, const base::Err& err);

// The folder probe and sign-in agents run in: home, else tmpdir, else the
// system's temporary folder.
std::string agentRunFolder(std::string_view home, std::string_view tmpdir);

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

class AI : public AIAPI,
           public AIStreamAPI,
           public AIReviewAPI,
           public AIBranchReviewAPI,
           public AIConflictAPI {
 public:
  // Answers an agent's permission request with the chosen option's id, or
  // empty for none. Called on the agent client's asking thread; the context
  // ends when the prompt that asked ends, and the question is withdrawn then.
  using PermissionFunc =
      std::function<std::string(const base::Context&, const model::PermissionRequest&)>;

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
  model::DiffExplanation ExplainDiff(const base::Context& ctx, const model::DiffRequest& req,
                                     std::string_view confirmedSecret) override;

  // Commit-message drafts and diff explanations.
  model::CommitMessageDraft GenerateCommitMessageStream(const base::Context& ctx,
                                                        std::string_view repoID,
                                                        const AIEventFunc& onEvent) override;
  model::DiffExplanation ExplainDiffStream(const base::Context& ctx, const model::DiffRequest& req,
                                           std::string_view confirmedSecret,
                                           const AIEventFunc& onEvent) override;

  // The changes a commit-message draft (or a change review) is about: the
  // staged ones when anything is staged, else every unstaged and untracked
  // one; never a conflicted one. Status is the whole status they come from.
  struct CommitInputs {
    std::shared_ptr<repoState> state;
    std::vector<model::Change> changes;
    bool staged = false;
    model::Worktree status;
  };
  base::Result<CommitInputs> commitInputs(const base::Context& ctx, std::string_view repoID);
  // The digest of the exact uncommitted state of one side (staged or work
  // tree) of the repository; a Git failure is classified as git.fingerprint.
  base::Result<std::string> diffFingerprint(const base::Context& ctx, std::string_view repoID,
                                            bool staged);
  // A commit-message prompt, the files whose diffs it holds, and its scope.
  struct BuiltPrompt {
    std::string prompt;
    int64_t files = 0;
    model::AIScope scope;
  };
  BuiltPrompt buildCommitPrompt(const base::Context& ctx, std::string_view repoID,
                                const CommitInputs& in);
  // The prompt PrepareCommitMessage kept, taken once: given only when it was
  // built for the same repository and side at most two minutes ago, and the
  // fingerprint (not empty) and the change list still match. A prompt that
  // does not match is thrown away all the same.
  std::optional<BuiltPrompt> takePrepared(std::string_view repoID, bool staged,
                                          const std::vector<model::Change>& changes,
                                          const std::string& fingerprint);
  // The clock prepared prompts are dated by; tests set their own.
  using Clock = std::function<base::Time()>;
  void setClock(Clock clock);
  // ---- Change review (review_service.cpp) --------------------------------
  base::Result<model::ChangeMap> ReviewMap(const base::Context& ctx,
                                           std::string_view repoID) override;
  base::Result<std::string> ReviewFingerprint(const base::Context& ctx, std::string_view repoID,
                                              const std::vector<std::string>& paths) override;
  base::Result<model::AIScope> ReviewScope(const base::Context& ctx, std::string_view repoID,
                                           const std::vector<std::string>& paths) override;
  ChangeReviewRun ReviewChangesStream(const base::Context& ctx, std::string_view repoID,
                                      const std::vector<std::string>& paths,
                                      const AIEventFunc& onEvent) override;
  // ---- Branch review (branch_review.cpp) -----------------------------------
  // Read-only towards the repository; the last receipt of each repository
  // is kept in the branch-review store.
  base::Result<model::BranchReviewBases> ReviewBranchBases(const base::Context& ctx,
                                                           std::string_view repoID) override;
  base::Result<model::BranchReviewScope> ReviewBranchScope(const base::Context& ctx,
                                                           std::string_view repoID,
                                                           std::string_view base) override;
  BranchReviewRun ReviewBranchStream(const base::Context& ctx, std::string_view repoID,
                                     std::string_view base, const AIEventFunc& onEvent) override;
  std::optional<model::BranchReviewReceipt> ReviewBranchReceipt(const base::Context& ctx,
                                                                std::string_view repoID) override;
  base::Result<model::BranchReviewFingerprint> ReviewBranchFingerprint(
      const base::Context& ctx, std::string_view repoID, std::string_view base) override;
  // Keeps receipt as the repository's last one (nothing without a store, a
  // repository id or a digest), with a 2-second limit of its own; a failure
  // is logged.
  void saveBranchReviewReceipt(std::string_view repoID, const model::BranchReviewReceipt& receipt);
  std::shared_ptr<BranchReviewStore> branchReviewStore() const;
  // Proposals for conflict blocks (conflict.cpp): the chosen blocks of one
  // conflicted file, a few lines around each, and the fenced reply read
  // into one proposal per block. The agent may read only that file; blocks
  // that look secret go only as confirmed.
  ConflictSuggestionRun SuggestConflictResolutionStream(const base::Context& ctx,
                                                        std::string_view repoID,
                                                        std::string_view path,
                                                        const std::vector<std::string>& blockIDs,
                                                        std::string_view confirmedSecret,
                                                        const AIEventFunc& onEvent) override;
  base::Result<std::string> ConflictSuggestionDigest(const base::Context& ctx,
                                                     std::string_view repoID,
                                                     std::string_view path) override;

  // The time limits of the agent requests; tests shorten them.
  struct Limits {
    std::chrono::milliseconds Probe{std::chrono::seconds(30)};
    std::chrono::milliseconds Authenticate{std::chrono::seconds(180)};
    std::chrono::milliseconds Prompt{std::chrono::seconds(300)};
  };
  void setLimits(Limits limits);

  // One agent turn's outcome: the reply text (what arrived, also after a
  // failure; untrimmed) and the coded error that ended it.
  struct PromptRun {
    std::string Text;
    base::Err Err;
  };

  // The pooled conversation: a running agent with an open session, started
  // for key.
  struct Conversation {
    std::shared_ptr<acp::Client> client;
    std::string sessionID;
    std::string key;
  };

  // Sends prompt to the window's pooled agent, started in folder (the
  // repository's root) on first use and reused while the settings, folder,
  // model and secrets stay the same. readPaths, when given, are the only
  // repository-relative paths the agent may read during this prompt;
  // without them every file of the folder is readable. onEvent, when set,
  // gets each streamed event on the agent reader's thread. Prompts run one
  // at a time; an agent that dies before any text arrived is replaced once.
  // Every AI feature sends its prompt through here.
  PromptRun runPrompt(const base::Context& ctx, std::string_view folder, const std::string& prompt,
                      const std::optional<std::vector<std::string>>& readPaths,
                      const AIEventFunc& onEvent);
  // Closes and forgets the pooled conversation: any (conv null), or conv
  // only while it is still the pooled one.
  void dropConversation(const std::shared_ptr<Conversation>& conv = nullptr);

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
  Limits limits() const;

  PromptRun promptOnce(const base::Context& ctx, const acp::Profile& p, const std::string& prompt,
                       const std::optional<std::vector<std::string>>& readPaths,
                       const AIEventFunc& onEvent);
  acp::Client::PromptResult promptWithCancel(
      const base::Context& ctx, const Conversation& conv, const std::string& prompt,
      const std::function<void(const acp::Update&)>& adapter);
  base::Result<std::shared_ptr<Conversation>> acquire(const base::Context& ctx,
                                                      const acp::Profile& p);
  // Starts a short-lived agent of command for a probe or a sign-in.
  base::Result<std::shared_ptr<acp::Client>> startOwnAgent(const base::Context& ctx,
                                                           std::string_view command,
                                                           const std::vector<std::string>& args);

  // The candidates, selection and prompt of a review of paths.
  base::Result<PreparedReview> prepareReview(const base::Context& ctx, std::string_view repoID,
                                             const std::vector<std::string>& paths);

  const std::shared_ptr<config::Store> cfg_;
  const std::shared_ptr<GitAPI> git_;
  const std::shared_ptr<Registry> repos_;
  const logging::SLogger logger_;
  const std::string version_;
  // Every pooled agent lives under life_; Close ends it.
  base::Context life_;
  base::CancelFunc lifeCancel_;

  // Held by runPrompt for its whole run: prompts of the window take turns.
  std::mutex promptMu_;

  mutable std::mutex depsMu_;  // guards the four below
  Limits limits_;
  std::shared_ptr<SecretStore> secrets_;
  std::shared_ptr<BranchReviewStore> reviewStore_;
  PermissionFunc permission_;

  // The commit-message prompt prepared ahead of its generation, and the
  // clock that dates it.
  struct PreparedPrompt {
    std::string repoID;
    bool staged = false;
    std::string signature;
    std::string fingerprint;  // empty when it could not be computed
    BuiltPrompt built;
    base::Time at;
  };
  std::mutex prepMu_;  // guards prep_ and clock_
  std::optional<PreparedPrompt> prep_;
  Clock clock_;
  base::Time now();
  model::CommitMessageDraft generateCommitMessage(const base::Context& ctx, std::string_view repoID,
                                                  const AIEventFunc& onEvent);
  model::DiffExplanation explainDiff(const base::Context& ctx, const model::DiffRequest& req,
                                     std::string_view confirmedSecret, const AIEventFunc& onEvent);

  mutable std::mutex mu_;  // guards closed_ and conv_; never held while talking to an agent
  bool closed_ = false;
  std::shared_ptr<Conversation> conv_;
};

// The identity of a change list for the reuse of a prepared prompt: the
// side, then per change its path, binary and untracked flags and line counts.
std::string changesSignature(const std::vector<model::Change>& changes, bool staged);

// The agent's reply as a commit message: outer fences, a leading
// "Commit message:" line and blank lines removed, trimmed.
std::string cleanCommitMessage(std::string_view reply);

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

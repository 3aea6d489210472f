#pragma once

// The agent client: starts the user's coding agent as a child process in a
// process group of its own and speaks the Agent Client Protocol with it over
// the child's standard input and output. It offers the requests the AI
// features need and answers the agent's own: file reads inside the
// repository and the current request's scope, and permission questions.
// Writing files and running terminals are refused.

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "acp/types.h"
#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"

namespace larkspire::acp {

class Connection;

class Client : public std::enable_shared_from_this<Client> {
 public:
  using UpdateFunc = std::function<void(const Update&)>;
  // Returns the id of the chosen option, or empty for none. The context ends
  // when the prompt that asked ends: a question still open is withdrawn.
  using PermissionFunc = std::function<std::string(const base::Context&, const PermissionRequest&)>;

  struct PromptResult {
    std::string Text;        // the reply's message text (what arrived, also on failure)
    std::string StopReason;  // the agent's stop reason; empty on failure
    base::Err Err;
  };

  // Starts the agent. The context bounds the agent's whole life: when it
  // ends the client closes.
  static base::Result<std::shared_ptr<Client>> Start(const base::Context& ctx,
                                                     const Profile& profile,
                                                     logging::SLogger logger = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  base::Result<AgentInfo> Initialize(const base::Context& ctx);
  base::Err Authenticate(const base::Context& ctx, std::string_view methodID);
  base::Result<Session> NewSession(const base::Context& ctx);
  base::Err SetModel(const base::Context& ctx, const std::string& sessionID,
                     const ModelOption& model);
  // Sends the prompt and streams the reply: message text is gathered and
  // every update goes to onUpdate. At most 16 MiB of message and thought
  // text together is taken; more cancels the prompt, drops its text and
  // fails with ErrReplyTooLong. The agent's updates and permission requests
  // are taken only during the prompt and for its session.
  PromptResult Prompt(const base::Context& ctx, const std::string& sessionID,
                      const std::string& text, UpdateFunc onUpdate = nullptr);
  // Asks the agent to stop the running prompt; sent under no context.
  void Cancel(const std::string& sessionID);
  // Ends the agent once: cancels the session, closes its input, kills its
  // process group and waits at most 2 seconds for it to exit.
  void Close();

  bool Alive() const { return !exited_.load(); }
  std::string StderrTail() const;
  // The folder the agent runs in and reads below.
  const std::string& Root() const { return root_; }

  void SetPermissionHandler(PermissionFunc handler);
  // Only these repository-relative paths are readable until AllowRepoReads;
  // an empty list allows no read at all.
  void SetReadRestriction(const std::vector<std::string>& paths);
  void AllowRepoReads();

 private:
  Client(Profile profile, std::string root, logging::SLogger logger);

  // Answers the agent's requests and notifications (client.cpp).
  friend struct ClientHandler;

  // One permission request waiting for the callback (client.cpp).
  struct PendingPermission;
  // The asking thread: one request at a time goes to the callback, so that
  // the reader goes on reading while the user is asked.
  void askPermissions();
  // The turn ended: requests still waiting are answered as cancelled.
  void endPermissionTurn();

  bool readAllowed(const std::string& rel) const;
  void waitExit();
  void killProcess();

  Profile profile_;
  std::string root_;
  logging::SLogger logger_;

  pid_t pid_ = -1;
  std::unique_ptr<Connection> conn_;
  std::thread exitWaiter_;
  base::Registration ctxWatch_;

  std::mutex mu_;  // session_, update_, perm_ and the turn's fields
  std::string session_;
  std::shared_ptr<const UpdateFunc> update_;
  PermissionFunc perm_;
  // Moves when a prompt starts and when it ends; turnSession_ is the running
  // prompt's session, empty between prompts. turnCtx_ ends with the prompt:
  // the permission questions it asked are withdrawn then.
  uint64_t turn_ = 0;
  std::string turnSession_;
  base::Context turnCtx_ = base::Context::Background();
  base::CancelFunc endTurn_;

  std::mutex permMu_;  // the three below
  std::condition_variable permCv_;
  std::deque<std::unique_ptr<PendingPermission>> permQueue_;
  bool permAsking_ = false;  // one request is with the callback
  bool permStop_ = false;
  std::thread permAsker_;  // started with the first request

  std::atomic<bool> closed_{false};

  mutable std::mutex tailMu_;
  std::string tail_;

  std::mutex exitMu_;
  std::condition_variable exitCv_;
  std::atomic<bool> exited_{false};
  bool reaped_ = false;

  mutable std::shared_mutex readMu_;
  bool readRestricted_ = false;
  std::set<std::string> readPaths_;
};

}  // namespace larkspire::acp

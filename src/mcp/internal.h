#pragma once

// Shared by the handler, the tools and the approval queue; not for callers.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/context.h"
#include "base/error.h"
#include "logging/slog.h"
#include "mcp/handler.h"
#include "mcp/record_budget.h"
#include "mcp/source.h"
#include "mcp/wire.h"
#include "model/mcp.h"

namespace larkspire::mcp {

// A tool's answer: one text content block, and whether it is a failure.
struct ToolResult {
  std::string Text;
  bool IsError = false;
};

// A JSON-RPC error.
struct RpcError {
  int Code = 0;
  std::string Message;
};

// The value as JSON text in a successful result; an encoding failure gives
// the tool error of an internal "mcp.encode" failure.
ToolResult JsonResult(const wire::Json& value);
// The error as a failed result: "<code>: <text>", the text alone for
// internal errors.
ToolResult ToolError(base::Err err);

// The tool table as "tools/list" publishes it.
wire::Json ToolList();
// Whether name is one of the twelve read tools.
bool IsReadTool(std::string_view name);
// Runs the read tool name with the call's context and raw arguments.
ToolResult RunReadTool(std::string_view name, Source& source, const base::Context& ctx,
                       std::string_view args);

// The `repoId` test every tool with a repository shares.
base::Err RequireRepo(const std::string& repoID);
// The arguments' decoding failure as a tool failure.
base::Err ArgsError(base::Err cause);
// The test every repository-relative `path` argument shares, before the
// source is asked or a request is made: a validation failure with op when
// the path is absolute, holds a NUL byte, climbs above the repository with
// "..", or names a ".git" folder (in any letter case) on its way.
base::Err RequireRepoPath(std::string_view path, const char* op);

namespace detail {

struct pendingApproval {
  model::MCPApprovalRequest req;
  std::function<base::Err(const base::Context&)> run;
  std::function<void()> stopTimer;
  // Ends the context of the app's question, so a prompt still open for a
  // request settled elsewhere closes.
  base::CancelFunc endAsk;
};

// A request waiting for its turn to be put to the user.
struct approvalAsk {
  model::MCPApprovalRequest req;
  Approver ask;
  // Ends when the request is settled, whoever settles it.
  base::Context ctx = base::Context::Background();
};

struct settledApproval {
  std::string action;
  std::string outcome;
  ApprovalClock::TimePoint at;
};

// An "approval.resolve" with approve true, waiting for the user's answer:
// settling the request fills it in, and the caller's context ending ends it.
struct answerWait {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;   // settled: outcome (and err for "failed") hold
  bool ended = false;  // the caller's context ended first
  std::string outcome;
  base::Err err;
};

struct handlerState : std::enable_shared_from_this<handlerState> {
  TokenFunc token;
  std::shared_ptr<Source> source;
  std::string version;
  logging::SLogger logger;
  std::chrono::nanoseconds timeout{};
  std::chrono::nanoseconds ttl{};
  std::shared_ptr<ApprovalClock> clock;

  std::mutex mu;  // the approval tables
  std::map<std::string, pendingApproval> pending;
  std::map<std::string, settledApproval> settled;
  std::function<void(const std::string&, const std::string&)> settledHook;
  std::function<void(const std::string&)> awaitingHook;
  std::function<void(const std::string&)> waitEndedHook;
  // The test hooks' calls under way, counted under mu: a hook is copied
  // under mu and called outside it, so setting one waits for the calls of
  // the one it replaces to end (their owner may be about to go).
  int hookCalls = 0;
  std::condition_variable hooksIdle;
  // Copies a hook for a call outside mu (held by the caller).
  template <class F>
  F takeHook(const F& hook) {
    if (hook) ++hookCalls;
    return hook;
  }
  // Ends a call of a hook that takeHook gave.
  void endHookCall() {
    std::lock_guard lock(mu);
    if (--hookCalls == 0) hooksIdle.notify_all();
  }
  // Sets one hook (mu not held), then waits until no hook call is under way.
  template <class F>
  void setHook(F& slot, F hook) {
    std::unique_lock lock(mu);
    slot = std::move(hook);
    hooksIdle.wait(lock, [this] { return hookCalls == 0; });
  }
  // The resolve calls waiting for the user's answer, by approval id.
  std::multimap<std::string, std::shared_ptr<answerWait>> waits;

  std::mutex approveM;
  Approver approver;

  std::mutex askM;  // the requests waiting to be asked, and whether the asker runs
  std::deque<approvalAsk> asks;
  bool asking = false;

  // The approval records that clients' calls write, by peer address.
  RecordBudget budget;

  // The state-changing tools: create an approval request once the
  // arguments, the repository and the remote check out (under ctx). peer:
  // the address of the calling client.
  ToolResult requestTool(std::string_view name, std::string_view args, const base::Context& ctx,
                         const std::string& peer);
  // "approval.resolve": a result, or a JSON-RPC error. A denial settles at
  // once; an approval waits for the user's answer, at most until ctx ends.
  std::variant<ToolResult, RpcError> resolveTool(std::optional<std::string_view> params,
                                                 bool asTool, const base::Context& ctx,
                                                 const std::string& peer);
  // Resolves id with a decision: "executed", "denied" or the failure.
  // client: the peer address of the client that denies it; none for the
  // user's answer.
  base::Result<std::string> resolveApproval(const std::string& id, bool approve,
                                            const std::string* client = nullptr);
  // Waits until id is settled by someone else (the user, the expiry, the
  // stop, a denial) or ctx ends: "executed", "denied", "expired" or the
  // failure.
  base::Result<std::string> awaitAnswer(const std::string& id, const base::Context& ctx);
  void expireApproval(const std::string& id);
  void closeApprovals();

 private:
  // err: the failure of an action settled as "failed".
  void settle(const std::string& id, const std::string& action, const std::string& outcome,
              base::Err err = {});
  void queueAsk(approvalAsk ask);
  void runAsks();
  void logApproval(logging::Level level, const model::MCPApprovalRequest& req,
                   const std::string& outcome, const std::string& code = "");
  // An info record that a client's call caused, within peer's budget.
  void logClientApproval(const std::string& peer, const model::MCPApprovalRequest& req,
                         const std::string& outcome);
  void logLeftOut(const std::string& peer, int64_t count);
};

}  // namespace detail
}  // namespace larkspire::mcp

// The approval queue of the state-changing tools: each call creates a
// request that is settled exactly once, by the user's answer, by
// "approval.resolve", by expiry or by the server's stop.

#include <fmt/format.h>

#include <thread>
#include <utility>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "mcp/internal.h"
#include "mcp/random.h"

namespace larkspire::mcp::detail {
namespace {

constexpr size_t kMaxSettled = 128;
// Requests waiting for an answer at once; more are refused until some settle.
constexpr size_t kMaxPending = 64;

struct fetchArgs {
  std::string repoId;
  std::string remote;
};

struct indexArgs {
  std::string repoId;
  std::string path;
};

}  // namespace

void handlerState::logApproval(logging::Level level, const model::MCPApprovalRequest& req,
                               const std::string& outcome, const std::string& code) {
  auto attrs = logging::Attrs("action", req.Action, "repo", req.RepoID, "path", req.Path, "remote",
                              req.Remote, "approval", req.ID, "outcome", outcome);
  if (!code.empty()) attrs.push_back(logging::Attr{"code", code});
  logger.LogAttrs(level, "mcp.approval", std::move(attrs));
}

void handlerState::settle(const std::string& id, const std::string& action,
                          const std::string& outcome) {
  std::function<void(const std::string&, const std::string&)> hook;
  {
    std::lock_guard lock(mu);
    const auto now = clock->Now();
    std::erase_if(settled, [&](const auto& entry) { return now - entry.second.at > 4 * ttl; });
    if (settled.size() >= kMaxSettled) {
      // The oldest goes first.
      auto oldest = settled.begin();
      for (auto it = settled.begin(); it != settled.end(); ++it) {
        if (it->second.at < oldest->second.at) oldest = it;
      }
      settled.erase(oldest);
    }
    settled[id] = settledApproval{action, outcome, now};
    hook = settledHook;
  }
  if (hook) hook(id, outcome);
}

ToolResult handlerState::requestTool(std::string_view name, std::string_view args) {
  model::MCPApprovalRequest req;
  std::function<base::Err(const base::Context&)> run;
  wire::Args in(args);
  if (name == model::mcp_action::GitFetch) {
    fetchArgs a;
    in.Get("repoId", a.repoId);
    in.Get("remote", a.remote);
    if (in.Err()) return ToolError(ArgsError(in.Err()));
    if (auto err = RequireRepo(a.repoId)) return ToolError(err);
    const std::string remote(base::TrimSpace(a.remote));
    if (remote.starts_with('-')) {
      return ToolError(apperr::New(apperr::codes::Validation, "mcp.fetch", "invalid remote"));
    }
    req.Action = model::mcp_action::GitFetch;
    req.RepoID = a.repoId;
    req.Remote = remote;
    req.Summary = remote.empty() ? "fetch all remotes" : "fetch " + remote;
    run = [src = source, repo = a.repoId, remote](const base::Context& ctx) {
      return src->Fetch(ctx, repo, remote);
    };
  } else {
    indexArgs a;
    in.Get("repoId", a.repoId);
    in.Get("path", a.path);
    if (in.Err()) return ToolError(ArgsError(in.Err()));
    if (auto err = RequireRepo(a.repoId)) return ToolError(err);
    const std::string& path = a.path;
    if (path.empty()) {
      return ToolError(apperr::New(apperr::codes::Validation, "mcp.index", "path is required"));
    }
    const bool unstage = name == model::mcp_action::IndexUnstage;
    req.Action = unstage ? model::mcp_action::IndexUnstage : model::mcp_action::IndexStage;
    req.RepoID = a.repoId;
    req.Path = path;
    req.Summary = (unstage ? "unstage " : "stage ") + path;
    run = [src = source, repo = a.repoId, path, unstage](const base::Context& ctx) {
      return src->Stage(ctx, repo, path, unstage);
    };
  }

  auto id = RandomHex(16);
  if (!id) return ToolError(apperr::Wrap(apperr::codes::MCP, "mcp.approval", id.error()));
  req.ID = *id;

  // The app's question lives until the request is settled, whoever settles it.
  auto [askCtx, endAsk] = base::WithTimeout(base::Context::Background(), ttl);
  {
    std::lock_guard lock(mu);
    if (pending.size() >= kMaxPending) {
      endAsk();
      return ToolError(apperr::New(
          apperr::codes::MCP, "mcp.approval",
          fmt::format("too many pending approvals ({}): answer or let some expire first",
                      kMaxPending)));
    }
    pending.emplace(req.ID, pendingApproval{req, std::move(run), nullptr, endAsk});
  }
  // The timer starts outside the lock: a timer that is due at once fires on
  // this thread.
  std::weak_ptr<handlerState> weak = weak_from_this();
  std::function<void()> stop = clock->After(ttl, [weak, id = req.ID] {
    if (auto s = weak.lock()) s->expireApproval(id);
  });
  {
    std::lock_guard lock(mu);
    if (auto it = pending.find(req.ID); it != pending.end()) {
      it->second.stopTimer = std::move(stop);
      stop = nullptr;
    }
  }
  if (stop) stop();  // settled already
  logApproval(logging::Level::Info, req, "requested");

  Approver ask;
  {
    std::lock_guard lock(approveM);
    ask = approver;
  }
  if (ask) {
    queueAsk(approvalAsk{req, std::move(ask), askCtx});
  } else {
    endAsk();
  }

  wire::Json out;
  out["approval_required"] = true;
  out["approvalId"] = req.ID;
  out["action"] = req.Action;
  out["summary"] = req.Summary;
  out["expiresInSeconds"] = std::chrono::duration_cast<std::chrono::seconds>(ttl).count();
  return JsonResult(out);
}

// The user is asked one request at a time, in order, on one asking thread
// that runs while requests wait: a thread per waiting request would let a
// burst of calls make thousands of threads and prompts.
void handlerState::queueAsk(approvalAsk ask) {
  bool start = false;
  {
    std::lock_guard lock(askM);
    // Requests settled while they waited are never asked.
    std::erase_if(asks, [](const approvalAsk& a) { return a.ctx.Done(); });
    asks.push_back(std::move(ask));
    start = !asking;
    asking = true;
  }
  if (start) std::thread([self = shared_from_this()] { self->runAsks(); }).detach();
}

void handlerState::runAsks() {
  while (true) {
    approvalAsk next;
    {
      std::lock_guard lock(askM);
      if (asks.empty()) {
        asking = false;
        return;
      }
      next = std::move(asks.front());
      asks.pop_front();
    }
    if (next.ctx.Done()) continue;
    auto answer = next.ask(next.ctx, next.req);
    // Withdrawn because the request was settled elsewhere: the user gave no
    // answer to replay.
    if (!answer && next.ctx.Done()) continue;
    const bool approve = answer.has_value() && *answer;
    if (!resolveApproval(next.req.ID, approve)) {
      logApproval(logging::Level::Info, next.req, "replayed");
    }
  }
}

base::Result<std::string> handlerState::resolveApproval(const std::string& id, bool approve) {
  std::optional<pendingApproval> found;
  std::optional<settledApproval> done;
  {
    std::lock_guard lock(mu);
    if (auto it = pending.find(id); it != pending.end()) {
      found = std::move(it->second);
      pending.erase(it);
    }
    if (auto it = settled.find(id); it != settled.end()) done = it->second;
  }
  if (!found) {
    const char* msg = !done                        ? "unknown approval"
                      : done->outcome == "expired" ? "approval expired"
                                                   : "approval already resolved";
    return base::Fail(apperr::New(apperr::codes::MCPApproval, "mcp.approval", msg));
  }
  if (found->stopTimer) found->stopTimer();
  if (found->endAsk) found->endAsk();
  const model::MCPApprovalRequest& req = found->req;
  if (!approve) {
    settle(id, req.Action, "denied");
    logApproval(logging::Level::Info, req, "denied");
    return std::string("denied");
  }
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), timeout);
  base::Err err = found->run(ctx);
  cancel();
  if (err) {
    settle(id, req.Action, "failed");
    logApproval(logging::Level::Warn, req, "failed", apperr::CodeOf(err));
    return base::Fail(err);
  }
  settle(id, req.Action, "executed");
  logApproval(logging::Level::Info, req, "approved");
  return std::string("executed");
}

void handlerState::expireApproval(const std::string& id) {
  std::optional<pendingApproval> found;
  {
    std::lock_guard lock(mu);
    auto it = pending.find(id);
    if (it == pending.end()) return;
    found = std::move(it->second);
    pending.erase(it);
  }
  if (found->stopTimer) found->stopTimer();
  if (found->endAsk) found->endAsk();
  settle(id, found->req.Action, "expired");
  logApproval(logging::Level::Info, found->req, "expired");
}

void handlerState::closeApprovals() {
  std::map<std::string, pendingApproval> taken;
  {
    std::lock_guard lock(mu);
    taken.swap(pending);
  }
  for (auto& [id, entry] : taken) {
    if (entry.stopTimer) entry.stopTimer();
    if (entry.endAsk) entry.endAsk();
    settle(id, entry.req.Action, "expired");
    logApproval(logging::Level::Info, entry.req, "expired");
  }
}

std::variant<ToolResult, RpcError> handlerState::resolveTool(std::optional<std::string_view> params,
                                                             bool asTool) {
  auto failed = [asTool](RpcError e) -> std::variant<ToolResult, RpcError> {
    if (!asTool) return e;
    return ToolError(apperr::New(apperr::codes::MCPApproval, "mcp.approval", e.Message));
  };
  if (!params) return failed(RpcError{-32602, "invalid approval.resolve params"});
  std::string approvalId;
  bool approve = false;
  wire::Args in(*params);
  in.Get("approvalId", approvalId);
  in.Get("approve", approve);
  if (in.Err()) return failed(RpcError{-32602, "invalid approval.resolve params"});
  const std::string id(base::TrimSpace(approvalId));
  if (id.empty()) return failed(RpcError{-32602, "approvalId is required"});
  auto status = resolveApproval(id, approve);
  if (!status) {
    model::MCPApprovalRequest only;
    only.ID = id;
    logApproval(logging::Level::Info, only, "rejected");
    return ToolError(status.error());
  }
  wire::Json out;
  out["approvalId"] = id;
  out["status"] = *status;
  return JsonResult(out);
}

}  // namespace larkspire::mcp::detail

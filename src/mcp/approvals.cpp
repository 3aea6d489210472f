// The approval queue of the state-changing tools: each call creates a
// request that is settled exactly once, by the user's answer in the app, by
// a denial through "approval.resolve", by expiry or by the server's stop.
// The caller the approval guards never grants it: "approval.resolve" with
// approve true only waits for the user's answer.

#include <fmt/format.h>

#include <algorithm>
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
// Approval ids as this queue makes them: 16 random bytes in hexadecimal.
constexpr int64_t kLoggedIDBytes = 32;
// A repository id, path or remote is written with at most this many bytes.
constexpr int64_t kLoggedFieldBytes = 256;
constexpr const char* kUnknownApproval = "unknown approval";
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

// text as an approval record holds it: cut to kLoggedFieldBytes on a
// character boundary, and marked when cut.
std::string loggedField(const std::string& text) {
  if (text.size() <= static_cast<size_t>(kLoggedFieldBytes)) return text;
  return TruncateUTF8(text, kLoggedFieldBytes) + "\u2026";
}

// Why an id that is no longer pending cannot be resolved.
base::Err notPending(const std::optional<settledApproval>& done) {
  const char* msg = !done                        ? kUnknownApproval
                    : done->outcome == "expired" ? "approval expired"
                                                 : "approval already resolved";
  return apperr::New(apperr::codes::MCPApproval, "mcp.approval", msg);
}

// A named remote must be one of the repository's own: any other name would
// be taken by Git as a URL or path, and the repository's credentials and
// headers would go there. Also fails when the repository is not open.
base::Err configuredRemote(Source& source, const base::Context& ctx, const std::string& repoID,
                           const std::string& remote) {
  auto remotes = source.Remotes(ctx, repoID);
  if (!remotes) return remotes.error();
  if (remote.empty()) return nullptr;
  const bool known =
      std::ranges::any_of(*remotes, [&](const model::Remote& r) { return r.Name == remote; });
  if (known) return nullptr;
  return apperr::New(apperr::codes::Validation, "mcp.fetch",
                     "remote is not one of the repository's remotes");
}

}  // namespace

void handlerState::logApproval(logging::Level level, const model::MCPApprovalRequest& req,
                               const std::string& outcome, const std::string& code) {
  // An id is written with the length of the ids this queue makes at most,
  // whatever a client sent.
  auto attrs = logging::Attrs("action", req.Action, "repo", loggedField(req.RepoID), "path",
                              loggedField(req.Path), "remote", loggedField(req.Remote), "approval",
                              TruncateUTF8(req.ID, kLoggedIDBytes), "outcome", outcome);
  if (!code.empty()) attrs.push_back(logging::Attr{"code", code});
  logger.LogAttrs(level, "mcp.approval", std::move(attrs));
}

void handlerState::logClientApproval(const std::string& peer, const model::MCPApprovalRequest& req,
                                     const std::string& outcome) {
  const RecordBudget::Grant grant = budget.Take(peer, clock->Now());
  if (!grant.write) return;
  if (grant.leftOut > 0) logLeftOut(peer, grant.leftOut);
  logApproval(logging::Level::Info, req, outcome);
}

void handlerState::logLeftOut(const std::string& peer, int64_t count) {
  logger.Warn("mcp.approval", "outcome", "left-out", "peer", loggedField(peer), "count", count);
}

void handlerState::settle(const std::string& id, const std::string& action,
                          const std::string& outcome, base::Err err) {
  std::function<void(const std::string&, const std::string&)> hook;
  {
    std::lock_guard lock(mu);
    const auto [from, to] = waits.equal_range(id);
    for (auto it = from; it != to; ++it) {
      answerWait& w = *it->second;
      {
        std::lock_guard done(w.m);
        w.done = true;
        w.outcome = outcome;
        w.err = err;
      }
      w.cv.notify_all();
    }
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
    hook = takeHook(settledHook);
  }
  if (hook) {
    hook(id, outcome);
    endHookCall();
  }
}

ToolResult handlerState::requestTool(std::string_view name, std::string_view args,
                                     const base::Context& ctx, const std::string& peer) {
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
    if (auto err = configuredRemote(*source, ctx, a.repoId, remote)) return ToolError(err);
    req.Action = model::mcp_action::GitFetch;
    req.RepoID = a.repoId;
    req.Remote = remote;
    req.Summary = remote.empty() ? "fetch all remotes" : "fetch " + remote;
    // The remotes may have changed while the request waited.
    run = [src = source, repo = a.repoId, remote](const base::Context& ctx) -> base::Err {
      if (auto err = configuredRemote(*src, ctx, repo, remote)) return err;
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
    if (auto err = RequireRepoPath(path, "mcp.index")) return ToolError(err);
    if (auto err = source->RequireOpen(ctx, a.repoId)) return ToolError(err);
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
  logClientApproval(peer, req, "requested");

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

base::Result<std::string> handlerState::resolveApproval(const std::string& id, bool approve,
                                                        const std::string* client) {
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
  if (!found) return base::Fail(notPending(done));
  if (found->stopTimer) found->stopTimer();
  if (found->endAsk) found->endAsk();
  const model::MCPApprovalRequest& req = found->req;
  if (!approve) {
    settle(id, req.Action, "denied");
    if (client) {
      logClientApproval(*client, req, "denied");
    } else {
      logApproval(logging::Level::Info, req, "denied");
    }
    return std::string("denied");
  }
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), timeout);
  base::Err err = found->run(ctx);
  cancel();
  if (err) {
    settle(id, req.Action, "failed", err);
    logApproval(logging::Level::Warn, req, "failed", apperr::CodeOf(err));
    return base::Fail(err);
  }
  settle(id, req.Action, "executed");
  logApproval(logging::Level::Info, req, "approved");
  return std::string("executed");
}

base::Result<std::string> handlerState::awaitAnswer(const std::string& id,
                                                    const base::Context& ctx) {
  auto wait = std::make_shared<answerWait>();
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mu);
    if (!pending.contains(id)) {
      std::optional<settledApproval> done;
      if (auto it = settled.find(id); it != settled.end()) done = it->second;
      return base::Fail(notPending(done));
    }
    if (waits.size() >= kMaxAnswerWaits) {
      return base::Fail(apperr::New(
          apperr::codes::MCPApproval, "mcp.approval",
          fmt::format("too many approvals waiting for the user's answer ({})", kMaxAnswerWaits)));
    }
    waits.emplace(id, wait);
    hook = takeHook(awaitingHook);
  }
  if (hook) {
    hook(id);
    endHookCall();
  }
  base::Registration ended = ctx.OnDone([wait] {
    {
      std::lock_guard lock(wait->m);
      wait->ended = true;
    }
    wait->cv.notify_all();
  });
  {
    std::unique_lock lock(wait->m);
    wait->cv.wait(lock, [&] { return wait->done || wait->ended; });
  }
  ended.Release();
  {
    std::lock_guard lock(mu);
    const auto [from, to] = waits.equal_range(id);
    for (auto it = from; it != to; ++it) {
      if (it->second == wait) {
        waits.erase(it);
        break;
      }
    }
    hook = takeHook(waitEndedHook);
  }
  if (hook) {
    hook(id);
    endHookCall();
  }
  std::lock_guard lock(wait->m);
  if (!wait->done) return base::Fail(ctx.Err());
  if (wait->err) return base::Fail(wait->err);
  return wait->outcome;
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
  for (const auto& [peer, count] : budget.TakeLeftOut()) logLeftOut(peer, count);
}

std::variant<ToolResult, RpcError> handlerState::resolveTool(std::optional<std::string_view> params,
                                                             bool asTool, const base::Context& ctx,
                                                             const std::string& peer) {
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
  auto status = approve ? awaitAnswer(id, ctx) : resolveApproval(id, false, &peer);
  if (!status) {
    // An id this queue never issued (or no longer knows) is not logged:
    // anyone holding the token could send them by the thousand and rotate
    // every earlier record out of the logs.
    const auto failure = apperr::AsError(status.error());
    if (!failure || failure->Code != apperr::codes::MCPApproval ||
        failure->Msg != kUnknownApproval) {
      model::MCPApprovalRequest only;
      only.ID = id;
      logClientApproval(peer, only, "rejected");
    }
    return ToolError(status.error());
  }
  wire::Json out;
  out["approvalId"] = id;
  out["status"] = *status;
  return JsonResult(out);
}

}  // namespace larkspire::mcp::detail

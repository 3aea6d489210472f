#include "mcp/service.h"

#include <httplib.h>

#include <cerrno>
#include <future>
#include <thread>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "mcp/http_server.h"
#include "mcp/random.h"
#include "platform/secrets.h"
#include "service/api/credential_store_failure.h"

namespace larkspire::mcp {

namespace detail {

// One started HTTP server: the listener inside httplib's server, the thread
// that serves it, and the cancellation of its requests' contexts.
struct runningServer {
  std::unique_ptr<httplib::Server> server;
  base::CancelFunc cancel;
  std::thread thread;
  std::promise<void> finished;
  std::shared_future<void> done;
  std::atomic<bool> stopping{false};
};

struct serverState {
  std::mutex mu;
  std::shared_ptr<runningServer> server;
  std::shared_ptr<Handler> handler;
  bool running = false;
  std::string endpoint;
  std::string lastErr;
  std::string token;
  bool hasToken = false;
  Approver approver;
};

}  // namespace detail

namespace {

constexpr const char* kHost = "127.0.0.1";
constexpr int64_t kMinPort = 1024, kMaxPort = 65535;
// Limits of the HTTP server: reading a request, writing a response, and an
// idle connection.
constexpr int kReadSeconds = 15, kWriteSeconds = 60, kIdleSeconds = 60;

using detail::runningServer;
using detail::serverState;

base::Err tokenFailure(base::Err cause) {
  return apperr::Wrap(apperr::codes::MCP, "mcp.token", std::move(cause));
}

// The token could not be kept: no store to keep it in (cause null, or a
// store that answers nothing at all), or the store's own failure.
base::Err storeFailure(base::Err cause) {
  const bool noStore = !cause || base::Is(cause, platform::SecretStoreUnavailable);
  return tokenFailure(
      std::make_shared<const service::CredentialStoreFailure>("", noStore, std::move(cause)));
}

// Serves run until its server is closed. A close by Stop ends quietly; any
// other end clears the state (when run is still the current server), expires
// the handler's approvals and is logged.
void serve(const std::shared_ptr<serverState>& st, const std::shared_ptr<runningServer>& run,
           const logging::SLogger& logger) {
  const bool ok = run->server->listen_after_bind();
  if (!ok && !run->stopping) {
    base::Err err = base::New("the server stopped accepting connections");
    std::shared_ptr<Handler> handler;
    {
      std::lock_guard lock(st->mu);
      if (st->server == run) {
        st->server.reset();
        handler = std::move(st->handler);
        st->handler.reset();
        st->running = false;
        st->endpoint.clear();
        st->lastErr = err->what();
        // Nobody joins this thread any more.
        run->thread.detach();
      }
    }
    if (handler) {
      handler->Close();
      run->cancel();
      logger.Error("mcp.server", "outcome", "failed", "err", err);
    }
  }
  run->finished.set_value();
}

}  // namespace

std::string EndpointFor(int64_t port) {
  return std::string("http://") + kHost + ":" + std::to_string(port) + std::string(kEndpointPath);
}

MCP::MCP(std::shared_ptr<config::Store> cfg, std::shared_ptr<Source> source,
         std::shared_ptr<platform::Secrets> secrets, logging::SLogger logger, std::string version,
         std::chrono::nanoseconds shutdownGrace)
    : cfg_(std::move(cfg)),
      source_(std::move(source)),
      secrets_(std::move(secrets)),
      logger_(std::move(logger)),
      version_(std::move(version)),
      grace_(shutdownGrace),
      s_(std::make_shared<serverState>()) {}

MCP::~MCP() {
  (void)Stop(base::Context::Background());
}

void MCP::SetApprover(Approver approver) {
  std::shared_ptr<Handler> handler;
  {
    std::lock_guard lock(s_->mu);
    s_->approver = approver;
    handler = s_->handler;
  }
  if (handler) handler->SetApprover(std::move(approver));
}

model::MCPStartResult MCP::fail(base::Err err) {
  {
    std::lock_guard lock(s_->mu);
    s_->lastErr = err->what();
  }
  // The log says why, not only that the server is not running.
  logger_.Error("mcp.server", "outcome", "start-failed", "err", err);
  return {Status(), std::move(err)};
}

model::MCPStartResult MCP::Start(const base::Context& ctx) {
  std::lock_guard ops(ops_);
  bool running = false;
  {
    std::lock_guard lock(s_->mu);
    running = s_->running;
  }
  if (running) return {Status(), nullptr};

  const int64_t port = cfg_->Snapshot().MCP.Port;
  if (port < kMinPort || port > kMaxPort) {
    return fail(
        apperr::New(apperr::codes::Validation, "mcp.start", "port must be between 1024 and 65535"));
  }
  if (auto token = ensureToken(ctx); !token) return fail(token.error());

  Approver approver;
  {
    std::lock_guard lock(s_->mu);
    approver = s_->approver;
  }
  std::shared_ptr<serverState> st = s_;
  auto currentToken = [st] {
    std::lock_guard lock(st->mu);
    return st->token;
  };
  std::shared_ptr<Handler> handler =
      NewHandler(currentToken, source_, std::move(approver), version_, logger_,
                 std::chrono::nanoseconds(0), std::chrono::nanoseconds(0));

  auto run = std::make_shared<runningServer>();
  run->done = run->finished.get_future().share();
  run->server = NewGatedServer();
  auto [requests, cancel] = base::WithCancel(base::Context::Background());
  run->cancel = cancel;
  Mount(*run->server, handler, requests);
  run->server->set_read_timeout(kReadSeconds, 0);
  run->server->set_write_timeout(kWriteSeconds, 0);
  run->server->set_keep_alive_timeout(kIdleSeconds);

  errno = 0;
  if (!run->server->bind_to_port(kHost, static_cast<int>(port))) {
    const int e = errno;
    const std::string where = std::string("listen tcp ") + kHost + ":" + std::to_string(port);
    base::Err cause = e != 0 ? base::SystemError(e, where) : base::New(where + ": failed");
    handler->Close();
    return fail(apperr::Wrap(apperr::codes::MCPPort, "mcp.start", std::move(cause)));
  }

  const std::string endpoint = EndpointFor(port);
  {
    std::lock_guard lock(s_->mu);
    s_->server = run;
    s_->handler = handler;
    s_->running = true;
    s_->endpoint = endpoint;
    s_->lastErr.clear();
    // Started under the lock, so that a serve failure, which takes the lock,
    // always finds the thread recorded.
    run->thread = std::thread([st, run, logger = logger_] { serve(st, run, logger); });
  }
  logger_.Info("mcp.server", "outcome", "started", "endpoint", endpoint);
  return {Status(), nullptr};
}

base::Err MCP::Stop(const base::Context&) {
  std::lock_guard ops(ops_);
  std::shared_ptr<runningServer> run;
  std::shared_ptr<Handler> handler;
  bool wasRunning = false;
  {
    std::lock_guard lock(s_->mu);
    run = std::move(s_->server);
    s_->server.reset();
    handler = std::move(s_->handler);
    s_->handler.reset();
    wasRunning = s_->running;
    s_->running = false;
    s_->endpoint.clear();
    s_->lastErr.clear();
  }
  if (handler) handler->Close();
  if (!wasRunning || !run) return nullptr;

  // The shutdown runs on no caller's cancellation: the requests being
  // answered get the grace period, then their contexts end.
  run->stopping = true;
  const auto deadline = std::chrono::steady_clock::now() + grace_;
  // The serving thread may not have entered its loop yet; a stop before
  // that would be lost.
  while (!run->server->is_running() &&
         run->done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
  }
  if (run->server->is_running()) run->server->stop();
  if (run->done.wait_until(deadline) == std::future_status::ready) {
    run->thread.join();
  } else {
    // Ends the tool calls still running; the serving thread finishes on
    // its own and keeps what it serves alive until then.
    run->cancel();
    run->thread.detach();
    logger_.Warn("mcp.server", "outcome", "shutdown-incomplete", "err",
                 base::New("requests still running after the shutdown grace period"));
  }
  run->cancel();
  logger_.Info("mcp.server", "outcome", "stopped");
  return nullptr;
}

model::MCPStatus MCP::Status() {
  const config::MCPSettings settings = cfg_->Snapshot().MCP;
  model::MCPStatus out;
  out.Enabled = settings.Enabled;
  out.Port = settings.Port;
  {
    std::lock_guard lock(s_->mu);
    out.Running = s_->running;
    out.Endpoint = s_->endpoint;
    out.LastError = s_->lastErr;
    out.HasToken = s_->hasToken;
  }
  if (out.Endpoint.empty()) out.Endpoint = EndpointFor(settings.Port);
  return out;
}

base::Result<std::string> MCP::Token(const base::Context& ctx) {
  std::lock_guard ops(ops_);
  return ensureToken(ctx);
}

base::Result<std::string> MCP::ensureToken(const base::Context& ctx) {
  if (base::Err err = ctx.Err()) {
    return base::Fail(apperr::Wrap(apperr::codes::Cancelled, "mcp.token", err));
  }
  {
    std::lock_guard lock(s_->mu);
    if (s_->hasToken) return s_->token;
  }
  if (secrets_) {
    // A failed read counts as no value. The value is used trimmed: the token
    // a client presents is trimmed before it is compared.
    if (auto stored = secrets_->Get(kTokenKey)) {
      const std::string trimmed(base::TrimSpace(*stored));
      if (trimmed.size() >= kMinStoredToken) {
        std::lock_guard lock(s_->mu);
        s_->token = trimmed;
        s_->hasToken = true;
        return s_->token;
      }
    }
  }
  return storeFreshToken();
}

base::Result<std::string> MCP::storeFreshToken() {
  auto fresh = RandomHex(32);
  if (!fresh) return base::Fail(tokenFailure(fresh.error()));
  if (!secrets_) return base::Fail(storeFailure(nullptr));
  // A failed write keeps the old token in use.
  if (base::Err err = secrets_->Set(kTokenKey, *fresh)) return base::Fail(storeFailure(err));
  std::lock_guard lock(s_->mu);
  s_->token = *fresh;
  s_->hasToken = true;
  return s_->token;
}

base::Result<std::string> MCP::RotateToken(const base::Context& ctx) {
  std::lock_guard ops(ops_);
  if (base::Err err = ctx.Err()) {
    return base::Fail(apperr::Wrap(apperr::codes::Cancelled, "mcp.token", err));
  }
  auto fresh = storeFreshToken();
  if (!fresh) return fresh;
  logger_.Info("mcp.token", "action", "rotated");
  return *fresh;
}

}  // namespace larkspire::mcp

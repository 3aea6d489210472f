#pragma once

// The automation server of the process, shared by every window: it reads the
// server's settings, keeps the bearer token in the credential store, runs the
// loopback HTTP server over a Handler and stops it again, hands the user's
// approval prompt to the handler and reports its state to the settings
// window.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "config/store.h"
#include "logging/slog.h"
#include "mcp/handler.h"
#include "mcp/source.h"
#include "model/mcp.h"
#include "platform/secrets.h"
#include "service/api/mcp_api.h"

namespace larkspire::mcp {

// The credential-store key of the bearer token.
inline constexpr std::string_view kTokenKey = "larkspire.mcp.token";
// A stored token shorter than this (once trimmed) is replaced.
inline constexpr size_t kMinStoredToken = 48;
// How long Stop waits for the requests still being answered.
inline constexpr std::chrono::seconds kShutdownGrace{3};

namespace detail {
struct serverState;
}

class MCP final : public service::MCPAPI {
 public:
  // secrets may be null (no credential store: every token operation fails);
  // logger may be empty. shutdownGrace replaces the 3 s of Stop (tests).
  MCP(std::shared_ptr<config::Store> cfg, std::shared_ptr<Source> source,
      std::shared_ptr<platform::Secrets> secrets, logging::SLogger logger, std::string version,
      std::chrono::nanoseconds shutdownGrace = kShutdownGrace);
  // Stops a running server.
  ~MCP() override;
  MCP(const MCP&) = delete;
  MCP& operator=(const MCP&) = delete;

  // Later approval requests ask approver; a running handler gets it at once.
  void SetApprover(Approver approver);

  model::MCPStartResult Start(const base::Context& ctx) override;
  base::Err Stop(const base::Context& ctx) override;
  model::MCPStatus Status() override;
  base::Result<std::string> Token(const base::Context& ctx) override;
  base::Result<std::string> RotateToken(const base::Context& ctx) override;

 private:
  base::Result<std::string> ensureToken(const base::Context& ctx);
  model::MCPStartResult fail(base::Err err);

  std::shared_ptr<config::Store> cfg_;
  std::shared_ptr<Source> source_;
  std::shared_ptr<platform::Secrets> secrets_;
  logging::SLogger logger_;
  std::string version_;
  std::chrono::nanoseconds grace_;
  // Serialises Start, Stop, Token and RotateToken; taken before the state's
  // own lock, never held by the serving thread.
  std::mutex ops_;
  // The fields the serving thread and the requests share (under its lock).
  std::shared_ptr<detail::serverState> s_;
};

// "http://127.0.0.1:<port>/mcp".
std::string EndpointFor(int64_t port);

}  // namespace larkspire::mcp

#pragma once

// The local automation server as the settings window drives it: starting
// and stopping it, its state, and its access token.

#include <string>

#include "base/context.h"
#include "base/error.h"
#include "model/mcp.h"

namespace larkspire::service {

class MCPAPI {
 public:
  virtual ~MCPAPI() = default;

  // Starts the server on the configured port unless it runs, making sure a
  // token exists; returns the state afterwards.
  virtual model::MCPStartResult Start(const base::Context& ctx) = 0;
  // Stops the server; pending approvals expire.
  virtual base::Err Stop(const base::Context& ctx) = 0;
  // Cheap enough to call every frame.
  virtual model::MCPStatus Status() = 0;
  // The access token, made and stored when there is none.
  virtual base::Result<std::string> Token(const base::Context& ctx) = 0;
  // Replaces the access token and returns the new one.
  virtual base::Result<std::string> RotateToken(const base::Context& ctx) = 0;
};

}  // namespace larkspire::service

#pragma once

// Records of the automation server: its status and the write actions of
// automation clients that wait for the user's approval.

#include <cstdint>
#include <string>

#include "base/error.h"

namespace larkspire::model {

// The state of the automation server.
struct MCPStatus {
  bool Enabled = false;  // switched on in the settings
  bool Running = false;  // listening
  std::string Endpoint;  // "http://127.0.0.1:<port>/mcp"
  int64_t Port = 0;
  std::string LastError;  // text of the last start failure
  bool HasToken = false;  // an access token is stored
};

// The write actions an automation client may ask for.
namespace mcp_action {
inline const std::string GitFetch{"git.fetch"};
inline const std::string IndexStage{"index.stage"};
inline const std::string IndexUnstage{"index.unstage"};
}  // namespace mcp_action

// A write action of an automation client waiting for the user's approval.
struct MCPApprovalRequest {
  std::string ID;      // approval id
  std::string Action;  // the tool asked for; see mcp_action
  std::string RepoID;
  std::string Path;     // file to stage or unstage
  std::string Remote;   // remote to fetch
  std::string Summary;  // one-line description for the user
};

// The server's state after a start, and why the start failed.
struct MCPStartResult {
  MCPStatus Status;
  base::Err Err;
};

}  // namespace larkspire::model

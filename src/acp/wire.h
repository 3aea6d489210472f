#pragma once

// The agent's JSON turned into our records and back, as pure functions. An
// internal header of the client: it brings in the JSON library, so only the
// client's sources and tests include it.

#include <optional>
#include <string>
#include <vector>

#include "acp/types.h"
#include "base/json.h"
#include "logging/slog.h"

namespace larkspire::acp::wire {

using Json = base::json::Json;

// The text under key of an object, or empty when absent or not a text.
std::string text(const Json& j, const char* key);

// The advertised sign-in methods in order; entries of an unknown shape are
// left out, and a link that is not http or https is dropped.
std::vector<AuthMethod> authMethods(const Json& list);

// The initialize reply as AgentInfo.
AgentInfo agentInfo(const Json& reply);

// The models of a session/new reply's configuration options, and the current
// choice.
void sessionModels(const Json& configOptions, std::vector<ModelOption>& models,
                   std::string& current);

// One session/update notification's update as our record; none for kinds we
// do not pass on.
std::optional<Update> update(const Json& update);

// The permission request's params as our record.
PermissionRequest permissionRequest(const Json& params);

// The id of the first reject option, or empty.
std::string firstReject(const std::vector<PermissionOption>& options);

// Our environment followed by the profile's entries, a later entry of the same
// name winning. Entries without a name, or with a NUL byte, are left out with
// a warning that names their position only (values may be secrets).
std::vector<std::string> mergeEnv(const std::vector<std::string>& ours,
                                  const std::vector<std::string>& extra,
                                  const logging::SLogger& logger);

}  // namespace larkspire::acp::wire

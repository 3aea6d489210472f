#pragma once

// The records the agent client hands to its owners: plain values, every text
// empty when the agent left the field out.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "model/ai.h"

namespace larkspire::acp {

// How to start an agent.
struct Profile {
  std::string Command;            // program name or path
  std::vector<std::string> Args;  // its arguments
  std::vector<std::string> Env;   // extra environment entries, NAME=value
  std::string Cwd;                // working folder asked for
  std::string Version;            // our version, reported to the agent
};

// One way of signing in that the agent offers.
struct AuthMethod {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Type;               // "agent", "terminal" or "env_var"
  std::string Link;               // a web page for the sign-in; kept only when http or https
  std::vector<std::string> Args;  // extra arguments of a terminal sign-in
  std::vector<std::string> Env;   // names of the variables an env_var method needs
};

// What the agent says of itself in its initialize reply.
struct AgentInfo {
  std::string Name;
  std::string Title;  // the name when the agent gives no title
  std::string Version;
  std::vector<AuthMethod> AuthMethods;
};

// One choice of the agent's model option.
struct ModelOption {
  std::string ConfigID;  // id of the configuration option
  std::string Value;     // the value to send
  std::string Name;      // display name
  std::string Description;
};

// An open session and the models it offers.
struct Session {
  std::string ID;
  std::vector<ModelOption> Models;
  std::string Model;  // value of the current choice
};

// One streamed event of an agent turn.
struct Update {
  std::string Kind;  // "message", "thought", "tool", "plan", "usage"
  std::string Text;
  std::string Title;
  std::string Status;
  std::string ToolCallID;

  friend bool operator==(const Update&, const Update&) = default;
};

// The agent asking leave for a tool call, and its possible answers: the
// window's permission prompt takes these records as they are.
using PermissionRequest = model::PermissionRequest;
using PermissionOption = model::PermissionOption;

// The fixed errors the services recognise by identity, also when wrapped.
inline const base::Err ErrUnsupportedProtocol = base::New("agent does not support ACP v1");
inline const base::Err ErrPromptCancelled = base::New("prompt cancelled");
inline const base::Err ErrAuthRequired = base::New("authentication required");
// The reply passed the 16 MiB the client takes: the prompt was stopped and
// its text dropped.
inline const base::Err ErrReplyTooLong = model::ErrAIReplyTooLong;

// A JSON-RPC error answered by the agent.
class RPCError final : public base::Failure {
 public:
  RPCError(int64_t code, std::string message) : code_(code), message_(std::move(message)) {}
  std::string what() const override;
  int64_t code() const { return code_; }
  const std::string& message() const { return message_; }

 private:
  int64_t code_;
  std::string message_;
};

// Whether err means that the agent wants a sign-in first.
bool IsAuthRequired(const base::Err& err);

// The display name of a model choice inside a group: the name alone when the
// group adds nothing, else "group / name".
std::string modelChoiceName(std::string_view group, std::string_view name);

// Lines line.. of text (1-based; 0 or none starts at 1, past the end gives the
// last line), at most limit of them when limit is positive.
std::string sliceLines(std::string_view text, std::optional<int64_t> line,
                       std::optional<int64_t> limit);

}  // namespace larkspire::acp

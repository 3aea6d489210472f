#pragma once

// Records of the AI assistant: the agent's streamed events, agent discovery
// and probing, permission requests, and the scope, receipt and outcome of a
// change review and of a conflict-resolution request.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/time.h"

namespace larkspire::model {

// One streamed event of an agent's reply.
struct AIEvent {
  std::string Kind;    // see ai_event_kind
  std::string Text;    // text of a message or thought
  std::string Title;   // title of a tool call
  std::string Status;  // status of a tool call
};

// The kinds of streamed agent events.
namespace ai_event_kind {
inline const std::string Message{"message"};  // reply text
inline const std::string Thought{"thought"};  // reasoning text
inline const std::string Tool{"tool"};        // a tool call or its update
inline const std::string Plan{"plan"};
inline const std::string Usage{"usage"};
}  // namespace ai_event_kind

// An agent's reply longer than the client takes: it is stopped, and nothing
// of it is kept. Compared by identity, also when wrapped.
inline const base::Err ErrAIReplyTooLong = base::New("agent reply is longer than 16 MiB");

// An agent program found on the machine.
struct AgentCandidate {
  std::string ID;                 // id from the agent table
  std::string Name;               // display name
  std::string Command;            // resolved program path
  std::vector<std::string> Args;  // arguments that start it in agent mode
};

// One model an agent offers.
struct AgentModel {
  std::string ConfigID;  // id of the agent's configuration option that selects the model
  std::string Value;     // the option value
  std::string Name;      // display name
  std::string Description;
};

// One way to authenticate with an agent, as the agent announces it.
struct AgentAuthMethod {
  std::string ID;
  std::string Name;
  std::string Description;
  std::string Type;               // method type
  std::string Link;               // web address to open, when the method has one
  std::vector<std::string> Args;  // extra arguments for a terminal login
  std::vector<std::string> Env;   // names of environment variables the method needs
};

// What a probe of an agent learned.
struct AgentProbe {
  std::string Name;  // agent identity
  std::string Title;
  std::string Version;
  std::vector<AgentModel> Models;     // selectable models
  std::string Current;                // current model value
  std::vector<AgentAuthMethod> Auth;  // authentication methods
  bool NeedsAuth = false;             // the agent refuses to work until authenticated
};

// One answer an agent offers to a permission request.
struct PermissionOption {
  std::string ID;
  std::string Name;  // label
  std::string Kind;  // the protocol's option kind (allow or reject, once or always)
};

// An agent asking leave for a tool call.
struct PermissionRequest {
  std::string Title;                      // the tool call's title
  std::string Kind;                       // the tool call's kind
  std::vector<std::string> Locations;     // files concerned
  std::vector<PermissionOption> Options;  // possible answers
};

// What a commit-message or change-review prompt included.
struct AIScope {
  int64_t Files = 0;       // files included
  int64_t Bytes = 0;       // bytes of diff included
  int64_t Binary = 0;      // binary files left out
  int64_t Conflicts = 0;   // conflicted files left out
  int64_t Skipped = 0;     // other files left out
  bool Truncated = false;  // a limit cut the content
  int64_t FilesLimit = 0;  // the limits in force
  int64_t BytesLimit = 0;
  // What in the prompt looks like it holds a secret (SecretSources of the
  // prompt as sent), in prompt order: each file by its path, each commit
  // whose subject goes by its short hash, the branch and the repository's
  // folder by their names. The user is asked before they go.
  std::vector<std::string> Secrets = {};
};

// One file a change review covered.
struct ReviewReceiptFile {
  std::string Path;
  std::string Digest;   // digest of its reviewed content
  bool Staged = false;  // its staged side was reviewed
};

// Proof of what a change review covered.
struct ReviewReceipt {
  std::string Digest;                    // digest of everything sent
  std::vector<ReviewReceiptFile> Files;  // files covered
  std::string Agent;                     // who reviewed
  std::string Model;
  int64_t Bytes = 0;        // bytes sent
  bool Truncated = false;   // content was cut
  bool StagedOnly = false;  // only staged changes were reviewed
  base::Time CreatedAt;
};

// The result of a change review.
struct ReviewOutcome {
  std::string Text;       // the review text
  AIScope Scope;          // what was sent
  ReviewReceipt Receipt;  // proof of coverage
};

// What a conflict-resolution prompt included.
struct ConflictAIScope {
  std::string Path;                   // the conflicted file
  int64_t Blocks = 0;                 // blocks sent
  std::vector<std::string> BlockIDs;  // their ids
  int64_t Bytes = 0;                  // bytes sent
  int64_t BytesLimit = 0;
  bool Truncated = false;  // content was cut
  int64_t Skipped = 0;     // blocks left out
  // The file, when the text of the prompt that names it looks like it holds
  // a secret (SecretSources): the user is asked before it goes.
  std::vector<std::string> Secrets = {};
};

// Proof of what a conflict-resolution request covered.
struct ConflictAIReceipt {
  std::string Path;                   // the file
  std::vector<std::string> BlockIDs;  // blocks covered
  std::string Agent;                  // who answered
  std::string Model;
  std::string Digest;  // digest of what was sent
  int64_t Bytes = 0;   // bytes sent
  base::Time CreatedAt;
};

// One proposal of the agent for a conflict block.
struct ConflictSuggestion {
  std::string BlockID;   // the block it resolves
  std::string Proposed;  // replacement text
  std::string Note;      // the agent's note
};

// The result of a conflict-resolution request.
struct ConflictAIOutcome {
  ConflictAIScope Scope;                        // what was sent
  ConflictAIReceipt Receipt;                    // proof of coverage
  std::vector<ConflictSuggestion> Suggestions;  // parsed proposals
  std::vector<std::string> Unparsed;            // block ids sent but not answered
  std::vector<std::string> Unknown;             // ids in the reply that were not sent
  std::vector<std::string> Duplicates;          // ids answered twice (the first answer stays)
  bool Unterminated = false;                    // the reply ended inside a proposal
  std::string Raw;                              // the whole reply
};

// A drafted commit message and the number of files its prompt held. On a
// failure Message holds what the agent wrote before it.
struct CommitMessageDraft {
  std::string Message;
  int64_t Files = 0;
  base::Err Err;
};

// The agent's explanation of a diff, as Markdown. On a failure Text holds
// what the agent wrote before it.
struct DiffExplanation {
  std::string Text;
  base::Err Err;
  // Set when nothing was sent because the prompt looks like it holds a
  // secret that was not confirmed: the file it names, and the digest of the
  // prompt to pass back once the user agrees to send it.
  std::vector<std::string> Secrets = {};
  std::string SecretDigest = {};
};

}  // namespace larkspire::model

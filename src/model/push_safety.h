#pragma once

// Records of the push safety scan: the findings of a pending push, the user's
// confirmation and the approval every push must carry.

#include <cstdint>
#include <string>
#include <vector>

#include "model/remote.h"

namespace larkspire::model {

// Values of PushPreflightIssue::Severity: how a finding gates the push.
namespace push_severity {
inline const std::string Block = "block";  // needs the typed confirmation
inline const std::string Warn = "warn";    // needs explicit acceptance
}  // namespace push_severity

// Values of PushPreflightIssue::Code.
namespace push_code {
// Blocking.
inline const std::string PrivateKey = "push_preflight_private_key";
inline const std::string AWSKey = "push_preflight_aws_key";
inline const std::string GitHubToken = "push_preflight_github_token";
inline const std::string SlackToken = "push_preflight_slack_token";
// A password in a URL, an Authorization value, a .netrc password, a storage
// key, a registry login, a vendor's API key or a chat webhook.
inline const std::string ServiceCredential = "push_preflight_service_credential";
// Warnings.
inline const std::string HighEntropy = "push_preflight_high_entropy";
inline const std::string LargeFile = "push_preflight_large_file";
inline const std::string ConflictMarkers = "push_preflight_conflict_markers";
inline const std::string Incomplete = "push_preflight_incomplete";
}  // namespace push_code

// One finding of the push scan.
struct PushPreflightIssue {
  std::string Severity;  // one of push_severity
  std::string Code;      // one of push_code
  std::string Path;      // file of the finding; empty for one about the whole push
  int64_t Line = 0;      // line in the file; 0 when not applicable
  // Short description, such as a large file's size in MiB with one decimal,
  // or "shallow" for a scan cut short by shallow history.
  std::string Detail;
  int64_t Bytes = 0;  // file size for a large file; 0 otherwise

  // Whether the user may push past this finding: a private key can never be
  // pushed, whatever the severity says.
  bool Overridable() const { return Code != push_code::PrivateKey; }
};

// The scan of one tag of a tag push.
struct PushPreflightTag {
  std::string Name;        // tag name
  std::string Commit;      // commit the tag points at
  bool Published = false;  // the commit is already on a remote-tracking branch
  std::string Base;        // commit the scan started from
  int64_t Commits = 0;     // commits scanned
  int64_t Files = 0;       // files scanned
  std::vector<PushPreflightIssue> Issues;
  int64_t Blocking = 0;     // "block" findings
  int64_t Warnings = 0;     // "warn" findings
  bool Truncated = false;   // the scan stopped at a size limit
  bool Incomplete = false;  // part of the history was unreadable (shallow or missing objects)

  // Nothing to confirm; only the counts are looked at.
  bool Clean() const { return Blocking == 0 && Warnings == 0; }
  // False when a blocking private-key finding is among its issues.
  bool Overridable() const;
};

// The scan of a pending push.
struct PushPreflight {
  std::string Kind;     // one of push_target_kind
  std::string Remote;   // remote name
  std::string Branch;   // branch pushed (kind "branch")
  std::string Tag;      // tag pushed (kind "tag")
  std::string Base;     // commit the scan started from: what the remote already has
  int64_t Commits = 0;  // commits scanned
  int64_t Files = 0;    // files scanned
  std::vector<PushPreflightIssue> Issues;
  int64_t Blocking = 0;     // "block" findings, those of the tags included
  int64_t Warnings = 0;     // "warn" findings, those of the tags included
  bool Truncated = false;   // the scan stopped at a size limit
  bool Incomplete = false;  // part of the history was unreadable (shallow or missing objects)
  std::vector<PushPreflightTag> Tags;  // per-tag reports (kinds "tag" and "tags")
  int64_t TagsScanned = 0;
  int64_t TagsSkipped = 0;  // tags left out by the tag limit

  // Nothing to confirm; only the counts are looked at.
  bool Clean() const { return Blocking == 0 && Warnings == 0; }
  // False when a blocking private-key finding is among its own issues or
  // those of one of its tags.
  bool Overridable() const;
};

// The user's confirmation of a scanned push.
struct PushConfirm {
  std::string Phrase;  // the typed confirmation, required when there are blocking findings
  bool AcceptWarnings = false;
};

// Proof that a push was scanned and confirmed.
struct PushApproval {
  // Issued by the push preparation and confirmation, signed with a key the
  // process makes at run time and valid for a short time. A missing, invalid
  // or stale token refuses the push.
  std::string Token;
};

// A prepared push awaiting confirmation.
struct PushPlan {
  std::string RepoID;
  PushTarget Target;      // what is pushed
  PushPreflight Report;   // the scan
  std::string Head;       // the commit scanned as the tip
  PushApproval Approval;  // issued at once when the report is clean, else after confirmation
};

}  // namespace larkspire::model

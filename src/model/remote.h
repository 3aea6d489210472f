#pragma once

// Remotes, remote actions, clones and push targets.

#include <cstdint>
#include <string>
#include <string_view>

namespace larkspire::model {

// The message of a validation error for a remote action in a repository
// without any remote.
inline constexpr std::string_view kNoRemote = "repository has no remote";
// The message of a validation error for a clone or a new repository whose
// folder holds entries already.
inline constexpr std::string_view kDestinationNotEmpty = "destination is not empty";

// One Git remote; URLs carry no credentials.
struct Remote {
  std::string Name;
  std::string FetchURL;
  std::string PushURL;
};

// Add, change or remove a remote. Delete removes Name; otherwise URL
// (required) is set on an existing remote or a new one is added.
struct RemoteRequest {
  std::string RepoID;
  std::string Name;  // required
  std::string URL;
  bool Delete = false;
};

// A clone to make.
struct CloneRequest {
  std::string URL;    // required
  std::string Dir;    // required; missing or empty
  int64_t Depth = 0;  // 0 or less for full history
  bool RecurseSubmodules = false;
  bool Partial = false;  // without blobs
  bool SingleBranch = false;
  std::string Branch;  // to check out; empty for the default
};

// Values of PushTarget::Kind.
namespace push_target_kind {
inline const std::string Branch = "branch";  // a local branch to its remote branch
inline const std::string Head = "head";      // the current commit to a named remote branch
inline const std::string Tag = "tag";
inline const std::string Tags = "tags";  // all tags
}  // namespace push_target_kind

// What a push sends.
struct PushTarget {
  std::string Kind;  // one of push_target_kind
  std::string Remote;
  std::string Branch;  // for kinds "branch" and "head"
  std::string Tag;     // for kind "tag"
  bool SetUpstream = false;
  bool ForceWithLease = false;
};

}  // namespace larkspire::model

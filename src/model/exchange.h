#pragma once

// Records of moving history without a remote (bundle files) and of the
// automated bisect.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace larkspire::model {

// Values of BundleSpec::Scope.
namespace bundle_scope {
inline const std::string All = "all";  // every branch and tag; also when empty
inline const std::string Head = "head";
inline const std::string Branch = "branch";
inline const std::string Tag = "tag";
}  // namespace bundle_scope

// What to export into a bundle file.
struct BundleSpec {
  std::string Scope;  // one of bundle_scope
  std::string Name;   // branch or tag name for those scopes
};

// Values of BundleRef::Kind.
namespace bundle_ref_kind {
inline const std::string Branch = "branch";
inline const std::string Tag = "tag";
inline const std::string Head = "head";
inline const std::string Other = "other";
}  // namespace bundle_ref_kind

// One ref held in a bundle.
struct BundleRef {
  std::string Ref;   // full ref name
  std::string SHA;   // its commit
  std::string Kind;  // one of bundle_ref_kind
};

// An exported or inspected bundle file.
struct BundleInfo {
  std::string Path;   // the file
  std::string Scope;  // what it was made from (export)
  std::string Name;
  int64_t Size = 0;             // file size
  std::vector<BundleRef> Refs;  // refs it holds
};

// What importing a bundle did.
struct BundleImport {
  std::string Path;  // the bundle file
  // Folder below "refs/remotes/bundle/" under which the bundle's branches and
  // HEAD were stored; its tags become tags of the repository.
  std::string Prefix;
  std::vector<std::string> Created;  // refs created
  std::vector<std::string> Updated;  // refs moved
  // Refs left as they were, and tags not taken in: one of that name exists,
  // or the name is HEAD or a local branch's, which the tag would stand in for.
  std::vector<std::string> Skipped;
  std::vector<std::string> Ignored;  // refs of kinds that are not imported
};

// Outcome of an automated bisect.
using BisectRunStatus = std::string;

namespace bisect_run_status {
inline const BisectRunStatus Found = "found";
inline const BisectRunStatus Skipped = "skipped";
inline const BisectRunStatus Failed = "failed";
}  // namespace bisect_run_status

// The result of an automated bisect.
struct BisectRunResult {
  std::string Good;  // the revisions given
  std::string Bad;
  std::string FirstBad;  // the first bad commit found
  std::string Subject;   // its subject
  // Possible first bad commits when skipped commits left the answer open.
  std::vector<std::string> Candidates;
  int64_t Steps = 0;            // commits tested
  int64_t Skipped = 0;          // commits skipped
  int64_t ExitCode = 0;         // exit status of the bisect run
  int64_t CommandExitCode = 0;  // exit status of the test command's last run
  BisectRunStatus Status;       // empty when the run ended with Err
  // Set when the run failed or was cancelled; the fields above then tell how
  // far it got (Good and Bad are empty when it never started).
  base::Err Err;
};

// Values of BisectEvent::Stream.
namespace bisect_stream {
inline const std::string Stdout = "stdout";
inline const std::string Stderr = "stderr";
}  // namespace bisect_stream

// One output line of a running bisect.
struct BisectEvent {
  std::string Stream;  // one of bisect_stream
  std::string Line;
};

}  // namespace larkspire::model

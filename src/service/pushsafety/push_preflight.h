#pragma once

// The push preflight scan: what a push would publish (outgoing commits,
// added files, large files outside Git LFS, tags) worked out from local
// objects only, with every count bounded before it is made. The operations
// themselves are members of Git (git.h); these are the pieces they share with
// the content scan.

#include <cstdint>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "model/push_safety.h"

namespace larkspire::service {

inline constexpr const char* kPreflightOp = "git.push.preflight";

// The commit and file caps of a scan are in service::Limits.
// Issues in one report or tag row.
inline constexpr size_t kPreflightMaxIssues = 200;
// Remote-tracking refs tried when searching a comparison base.
inline constexpr int kPreflightMaxBaseCandidates = 64;
// Unpublished tags scanned by a push of all tags, and the rows after which
// further unpublished tags are skipped (published tags are always listed).
inline constexpr int64_t kPreflightMaxTagScans = 20;
inline constexpr size_t kPreflightMaxTagRows = 100;
// The large-file setting's bounds and default, in MiB.
inline constexpr int64_t kPreflightLargeFileDefaultMB = 10;
inline constexpr int64_t kPreflightLargeFileMaxMB = 2048;

// Appends issue and counts it as blocking or warning; once the report holds
// kPreflightMaxIssues the issue is dropped and the report marked truncated.
void addPreflightIssue(model::PushPreflight& report, model::PushPreflightIssue issue);

// cancelled (op "git.push.preflight", the context's error as cause) once the
// context is done; null while it runs.
base::Err preflightCancelled(const base::Context& ctx);

// The large-file threshold in bytes for a setting in MiB: at least 1 MiB,
// at most 2048 MiB.
int64_t preflightThresholdBytes(int64_t megabytes);

}  // namespace larkspire::service

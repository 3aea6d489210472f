#pragma once

// The overview of one repository that the workspace screens show, gathered in
// one call: the status, the operation in progress, the newest commit and the
// number of stash entries.

#include <cstdint>

#include "base/context.h"
#include "base/error.h"
#include "git/log.h"
#include "git/operation.h"
#include "git/runner.h"
#include "git/status.h"

namespace larkspire::git {

struct WorkspaceState {
  git::Status Status;        // branch, upstream, distance and changed files
  git::Operation Operation;  // empty when nothing is in progress
  LogEntry Last;             // the newest commit of HEAD
  bool HasLast = false;      // false in a repository without commits
  int64_t StashCount = 0;    // 0 when there is none or it cannot be counted

  friend bool operator==(const WorkspaceState&, const WorkspaceState&) = default;
};

// Reads the four parts one after another; another thread's command may
// change the repository in between, so the result is no atomic view. Only an
// unreadable status or an ended context fail it, and then nothing partial is
// returned. Named ReadWorkspaceState because WorkspaceState names the record.
base::Result<WorkspaceState> ReadWorkspaceState(const Runner& runner, const base::Context& ctx);

}  // namespace larkspire::git

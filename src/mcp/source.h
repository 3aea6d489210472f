#pragma once

// What the automation server's tools read and change: the repositories and
// work-tree files of the window the server is bound to. Every operation
// takes the caller's context first and returns the service's own coded
// errors unchanged.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/branch.h"
#include "model/diff.h"
#include "model/files.h"
#include "model/history.h"
#include "model/remote.h"
#include "model/stash.h"
#include "model/status.h"
#include "model/tag.h"

namespace larkspire::mcp {

// How many changes git_status reports, each with its line counts.
inline constexpr size_t kStatusChangesCounted = 500;

class Source {
 public:
  virtual ~Source() = default;

  // Blame of path at rev; of the work-tree file when rev is blank.
  virtual base::Result<std::vector<model::BlameLine>> Blame(const base::Context& ctx,
                                                            std::string_view repoID,
                                                            std::string_view rev,
                                                            std::string_view path) = 0;
  virtual base::Result<std::vector<model::Branch>> Branches(const base::Context& ctx,
                                                            std::string_view repoID) = 0;
  virtual base::Result<model::CommitDetail> CommitDetail(const base::Context& ctx,
                                                         std::string_view repoID,
                                                         std::string_view hash) = 0;
  virtual base::Result<model::Diff> Diff(const base::Context& ctx,
                                         const model::DiffRequest& req) = 0;
  // The patch text between two revisions.
  virtual base::Result<std::string> DiffRefs(const base::Context& ctx, std::string_view repoID,
                                             std::string_view oldRev, std::string_view newRev) = 0;
  // Fetches remote, or every remote when it is blank.
  virtual base::Err Fetch(const base::Context& ctx, std::string_view repoID,
                          std::string_view remote) = 0;
  virtual base::Result<model::HistoryPage> Log(const base::Context& ctx,
                                               const model::HistoryRequest& req) = 0;
  // A preview of a file below the repository's top-level folder; line is
  // the line to show (from 1), 0 for the start of the file.
  virtual base::Result<model::FilePreview> ReadFile(const base::Context& ctx,
                                                    std::string_view repoID, std::string_view path,
                                                    int64_t line) = 0;
  virtual base::Result<std::vector<model::Remote>> Remotes(const base::Context& ctx,
                                                           std::string_view repoID) = 0;
  virtual base::Result<model::FileSearchResult> SearchFiles(
      const base::Context& ctx, const model::FileSearchRequest& req) = 0;
  // Stages (or unstages) the whole file path.
  virtual base::Err Stage(const base::Context& ctx, std::string_view repoID, std::string_view path,
                          bool unstage) = 0;
  virtual base::Result<std::vector<model::Stash>> Stashes(const base::Context& ctx,
                                                          std::string_view repoID) = 0;
  // The work tree, its first kStatusChangesCounted changes with their line
  // counts (a failed count leaves them at zero).
  virtual base::Result<model::Worktree> Status(const base::Context& ctx,
                                               std::string_view repoID) = 0;
  virtual base::Result<std::vector<model::Tag>> Tags(const base::Context& ctx,
                                                     std::string_view repoID) = 0;
  // Fails as every operation does when repoID is not a repository open in
  // the bound window; runs no Git.
  virtual base::Err RequireOpen(const base::Context& ctx, std::string_view repoID) = 0;
};

}  // namespace larkspire::mcp

#pragma once

// Git LFS: its health, its content, its tracked patterns and its file
// locks.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/admin.h"

namespace larkspire::service {

class LFSAPI {
 public:
  virtual ~LFSAPI() = default;

  // Whether the repository uses Git LFS, whether git-lfs runs, and how many
  // LFS files (of the first 200) are still pointer files.
  virtual base::Result<model::LFSHealth> LFSHealth(const base::Context& ctx,
                                                   std::string_view id) = 0;
  // Downloads the LFS content into the work tree.
  virtual base::Err LFSPull(const base::Context& ctx, std::string_view id) = 0;
  // The patterns Git LFS tracks (they live in .gitattributes).
  virtual base::Result<std::vector<std::string>> LFSPatterns(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Err TrackLFS(const base::Context& ctx, std::string_view id,
                             std::string_view pattern) = 0;
  virtual base::Err UntrackLFS(const base::Context& ctx, std::string_view id,
                               std::string_view pattern) = 0;
  // The file locks of the remote's LFS server, sorted by path.
  virtual base::Result<std::vector<model::LFSLock>> LFSLocks(const base::Context& ctx,
                                                             std::string_view id) = 0;
  virtual base::Result<model::LFSLock> LockLFS(const base::Context& ctx, std::string_view id,
                                               std::string_view path) = 0;
  // Releases the lock of path; force releases another user's lock.
  virtual base::Err UnlockLFS(const base::Context& ctx, std::string_view id, std::string_view path,
                              bool force) = 0;
};

}  // namespace larkspire::service

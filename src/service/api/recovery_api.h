#pragma once

// The recovery snapshots saved before destructive operations, and the
// lock files a crashed git left behind.

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/repo.h"
#include "model/snapshot.h"

namespace larkspire::service {

class RecoveryAPI {
 public:
  virtual ~RecoveryAPI() = default;

  virtual base::Result<std::vector<model::Snapshot>> Snapshots(std::string_view repoID) = 0;
  virtual base::Result<model::SnapshotDetail> SnapshotDetail(std::string_view repoID,
                                                             std::string_view snapshotID) = 0;
  virtual base::Err DeleteSnapshot(std::string_view repoID, std::string_view snapshotID) = 0;
  // The number of snapshots removed.
  virtual base::Result<int64_t> PurgeExpiredSnapshots(std::string_view repoID) = 0;
  virtual base::Err ExportSnapshot(std::string_view repoID, std::string_view snapshotID,
                                   std::string_view destination) = 0;
  // Undoes one snapshot of the repository and removes it.
  virtual base::Err Restore(const base::Context& ctx, std::string_view repoID,
                            std::string_view snapshotID) = 0;

  virtual base::Result<std::vector<model::GitLock>> Locks(const base::Context& ctx,
                                                          std::string_view id) = 0;
  virtual model::ClearedLocks ClearLocks(const base::Context& ctx, std::string_view id) = 0;
};

}  // namespace larkspire::service

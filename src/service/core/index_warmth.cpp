/*
 * Decides whether a status read should refresh the index, running the cheap checks first: lock
 * file, file identity, age, then the remembered attempt. Only an index that passes them is read
 * and sampled for stale entries. A true answer stores the identity, which later calls compare
 * against.
 */
#include "service/core/index_warmth.h"

#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/path.h"
#include "git/index_stat.h"

namespace larkspire::service {

bool indexWarmth::due(const std::string& gitDir, const std::string& workTree) {
  std::error_code ec;
  if (std::filesystem::exists(base::JoinPath(gitDir, "index.lock"), ec) || ec) return false;
  const std::string path = base::JoinPath(gitDir, "index");
  // Taken before the read: if the index is rewritten meanwhile, the older identity is remembered
  // and the new version stays eligible.
  const std::optional<fileIdentity> before = identifyFile(path);
  if (!before) return false;
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(before->mtimeNs)));
  // A modification time in the future gives a negative age and also counts as too recent.
  if (std::chrono::system_clock::now() - written < kIndexQuietFor) return false;
  {
    std::lock_guard lock(mu_);
    if (tried_ == before) return false;
  }
  auto bytes = base::ReadFile(path);
  if (!bytes) return false;
  const auto sample = git::SampleStaleStat(*bytes, workTree, kStaleStatSample);
  if (!sample || sample->Estimate() < kStaleEntriesWorthRefresh) return false;
  std::lock_guard lock(mu_);
  tried_ = before;
  return true;
}

}  // namespace larkspire::service

#pragma once

// The staged line counts of the change list, kept by what they were counted
// from: a path's staged numbers depend only on the HEAD and index blobs of it
// (and of a rename's source) and on the settings git reads with them. After a
// stage of one file, the statistics pass then reads that file alone. A read
// started ahead of the pass (right after a stage, beside the status read) is
// waited for instead of being run twice.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/context.h"
#include "git/discover.h"
#include "git/status.h"
#include "service/core/file_identity.h"

namespace larkspire::service {

// What the counts were read under besides the blobs: the config and
// attribute files git reads, and HEAD (a switch may bring other committed
// attributes). Any change of one drops everything kept.
using countSettings = std::vector<std::optional<fileIdentity>>;

// The settings of repo as they are now.
countSettings countSettingsOf(const git::Repo& repo);

// One path's staged side: path, rename source, blobs.
using stagedKey = std::tuple<std::string, std::string, std::string>;

class stagedCounts {
 public:
  // Marks paths as being read until finish is called with the same paths.
  void start(const std::vector<std::string>& paths);
  // Keeps found, read under settings from (taken before the read) when they
  // still hold now, and ends the read of paths.
  void finish(const std::vector<std::string>& paths, const std::vector<git::StagedStat>& found,
              const countSettings& from, const countSettings& now);
  // Returns once no read of any of paths is under way, or ctx has ended.
  void await(const base::Context& ctx, const std::vector<std::string>& paths) const;
  // The counts kept for key, read under settings now.
  std::optional<git::Stat> find(const stagedKey& key, const countSettings& now) const;
  // Keeps counts worked out for key by a stage (no read), under settings
  // from (taken before the stage) when they still hold now; the path is then
  // primed while the index ends in indexTail.
  void seed(const stagedKey& key, const git::Stat& counts, const countSettings& from,
            const countSettings& now, std::string indexTail);
  // Whether the counts of path were seeded for the index ending in indexTail.
  bool primed(const std::string& path, std::string_view indexTail) const;
  // Forgets every key not in live (the staged paths of the last status).
  void keepOnly(const std::set<stagedKey>& live);
  // Whether path was among the staged paths of the last pass.
  bool wasStaged(const std::string& path) const;
  // While the work tree holds an attributes file that differs from the index
  // (its next edit moves no blob), nothing is kept.
  void setAttributesDirty(bool dirty);

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::multiset<std::string> reading_;     // guarded by mu_
  countSettings settings_;                 // guarded by mu_
  std::map<stagedKey, git::Stat> counts_;  // guarded by mu_
  bool attributesDirty_ = false;           // guarded by mu_
  std::set<std::string> livePaths_;        // guarded by mu_
  std::string primedPath_;                 // guarded by mu_
  std::string primedTail_;                 // guarded by mu_
};

}  // namespace larkspire::service

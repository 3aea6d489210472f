/*
 * Keeps line counts by path, rename source and blobs, all of them valid under a single settings
 * snapshot. A read is bracketed by start and finish, and await lets another thread wait for that
 * bracket to close before it calls find. Counts come in through finish or seed, and both drop what
 * was kept under other settings before they store. One mutex guards the state.
 */
#include "service/core/staged_counts.h"

#include <algorithm>
#include <chrono>

#include "base/path.h"
#include "git/config_files.h"

namespace larkspire::service {
namespace {

// How often a wait looks at its context; a finished read wakes it at once.
constexpr std::chrono::milliseconds kAwaitPoll{20};

}  // namespace

countSettings countSettingsOf(const git::Repo& repo) {
  // Snapshots are compared element by element, so the order of files here must stay the same from
  // call to call.
  std::vector<std::string> files = {base::JoinPath(repo.GitDir, "HEAD")};
  for (std::string& f : git::ConfigFiles(repo.GitDir, repo.CommonDir))
    files.push_back(std::move(f));
  for (std::string& f : git::AttributeFiles(repo.CommonDir)) files.push_back(std::move(f));
  countSettings out;
  out.reserve(files.size());
  for (const std::string& f : files) out.push_back(identifyFile(f));
  return out;
}

void stagedCounts::start(const std::vector<std::string>& paths) {
  std::lock_guard lock(mu_);
  reading_.insert(paths.begin(), paths.end());
}

void stagedCounts::finish(const std::vector<std::string>& paths,
                          const std::vector<git::StagedStat>& found, const countSettings& from,
                          const countSettings& now) {
  {
    std::lock_guard lock(mu_);
    for (const std::string& p : paths) {
      // Erasing by iterator takes out one mark, not every equal one: if two reads of "a" overlap,
      // the first finish leaves one mark and await keeps waiting for the second.
      if (auto it = reading_.find(p); it != reading_.end()) reading_.erase(it);
    }
    // Settings that moved while git read leave nothing to trust.
    if (from == now && !attributesDirty_) {
      if (settings_ != now) {
        counts_.clear();
        settings_ = now;
      }
      for (const git::StagedStat& s : found) counts_[{s.Path, s.Source, s.Blobs}] = s.Counts;
    }
  }
  // Sent even when the counts were rejected, since waiters only ask whether the read has ended.
  cv_.notify_all();
}

void stagedCounts::await(const base::Context& ctx, const std::vector<std::string>& paths) const {
  std::unique_lock lock(mu_);
  auto busy = [&] {
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& p) { return reading_.contains(p); });
  };
  while (busy() && !ctx.Done()) cv_.wait_for(lock, kAwaitPoll);
}

std::optional<git::Stat> stagedCounts::find(const stagedKey& key, const countSettings& now) const {
  std::lock_guard lock(mu_);
  if (settings_ != now || attributesDirty_) return std::nullopt;
  auto it = counts_.find(key);
  if (it == counts_.end()) return std::nullopt;
  return it->second;
}

void stagedCounts::seed(const stagedKey& key, const git::Stat& counts, const countSettings& from,
                        const countSettings& now, std::string indexTail) {
  std::lock_guard lock(mu_);
  if (from != now || attributesDirty_) return;
  if (settings_ != now) {
    counts_.clear();
    settings_ = now;
  }
  counts_[key] = counts;
  // Reached only when the counts were stored; a single path is primed at a time, and the next seed
  // replaces it.
  primedPath_ = std::get<0>(key);
  primedTail_ = std::move(indexTail);
}

bool stagedCounts::primed(const std::string& path, std::string_view indexTail) const {
  std::lock_guard lock(mu_);
  // An empty tail means nothing is primed, so it must not match an empty indexTail.
  return !primedTail_.empty() && primedPath_ == path && primedTail_ == indexTail;
}

void stagedCounts::keepOnly(const std::set<stagedKey>& live) {
  std::lock_guard lock(mu_);
  // The whole key is compared, so a path whose blobs changed loses its old counts although it is
  // still staged.
  std::erase_if(counts_, [&](const auto& kv) { return !live.contains(kv.first); });
  livePaths_.clear();
  for (const stagedKey& k : live) livePaths_.insert(std::get<0>(k));
}

bool stagedCounts::wasStaged(const std::string& path) const {
  std::lock_guard lock(mu_);
  return livePaths_.contains(path);
}

void stagedCounts::setAttributesDirty(bool dirty) {
  std::lock_guard lock(mu_);
  attributesDirty_ = dirty;
  if (dirty) counts_.clear();
}

}  // namespace larkspire::service

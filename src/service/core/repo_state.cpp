/*
 * Remembers which index file the last status read began on and keeps a bounded log of commands.
 * noteStatusRead stores the file's identity, and unseen compares it with the file on disk to drop
 * an index change already shown.
 */
#include "service/core/repo_state.h"

#include <sys/stat.h>

#include "base/path.h"

namespace larkspire::service {

// Device and inode reveal a file replaced by another, size and time one rewritten in place. A time
// of 2 s and 5 ns becomes 2000000005.
std::optional<fileIdentity> identifyFile(const std::string& path) {
  struct stat sb;
  if (::stat(path.c_str(), &sb) != 0) return std::nullopt;
  return fileIdentity{static_cast<uint64_t>(sb.st_dev), static_cast<uint64_t>(sb.st_ino),
                      static_cast<int64_t>(sb.st_size),
                      static_cast<int64_t>(sb.st_mtim.tv_sec) * 1'000'000'000 + sb.st_mtim.tv_nsec};
}

// Must run before the read: an index written during it then differs from the one noted and is
// still reported.
void repoState::noteStatusRead() {
  if (!hasGit()) return;
  std::optional<fileIdentity> now = identifyFile(base::JoinPath(repo.GitDir, "index"));
  std::lock_guard lock(readMu_);
  statusIndex_ = now;
}

model::RepoChange repoState::unseen(model::RepoChange change) const {
  if (!change.index || !hasGit()) return change;
  std::optional<fileIdentity> now = identifyFile(base::JoinPath(repo.GitDir, "index"));
  std::lock_guard lock(readMu_);
  // A missing index on either side proves nothing.
  if (now && statusIndex_ && *now == *statusIndex_) change.index = false;
  return change;
}

void commandLog::add(const git::CommandRecord& record) {
  std::lock_guard lock(mu_);
  records_.push_back(record);
  while (records_.size() > kMaxRecords) records_.pop_front();
}

std::vector<git::CommandRecord> commandLog::recent(int64_t n) const {
  std::lock_guard lock(mu_);
  size_t count = records_.size();
  // Capping at the log's size keeps the start iterator from falling before the first record.
  if (n > 0 && static_cast<size_t>(n) < count) count = static_cast<size_t>(n);
  return {records_.end() - static_cast<std::ptrdiff_t>(count), records_.end()};
}

void repoState::addRecord(const git::CommandRecord& record) {
  output_.add(record);
  commandsRun_.fetch_add(1);
}

}  // namespace larkspire::service

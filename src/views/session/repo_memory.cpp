/*
 * Moves feature state in and out of remembered repositories and finds the record a key names.
 * Shares are matched to features by position in the registration list, so capture, restore and
 * typed slots all rely on the same index. Late results go through match, which creates no record.
 */
#include "views/session/repo_memory.h"

#include "base/path.h"
#include "base/strings.h"

namespace larkspire::views {

std::string repoMemoryKey(std::string_view raw) {
  const std::string_view path = base::TrimSpace(raw);
  if (path.empty()) return {};
  // A symbolic link and the folder it names are one repository, as the
  // service resolves them; a path that cannot be resolved is kept as given.
  if (auto real = base::EvalSymlinks(path)) return *real;
  return base::CleanPath(path);
}

bool repoMemoryMatches(const std::string& storedKey, const RepoRecord& record,
                       std::string_view key) {
  // The empty check keeps a record whose ID or Root is still unset from matching an empty key.
  return !key.empty() && (storedKey == key || record.Repo.ID == key || record.Repo.Root == key);
}

void RepoMemory::capture(RepoRecord& record) const {
  record.shares_.resize(registrations_.size());
  for (size_t i = 0; i < registrations_.size(); ++i) {
    record.shares_[i] = registrations_[i].capture();
  }
}

void RepoMemory::restore(RepoRecord& record) const {
  for (size_t i = 0; i < registrations_.size(); ++i) {
    // A record with fewer shares than registrations yields null, which restores a fresh value. A
    // restored share stays in the record with its value moved out until the next capture replaces
    // it.
    repoMemoryShare* share = i < record.shares_.size() ? record.shares_[i].get() : nullptr;
    registrations_[i].restore(share);
  }
}

void RepoMemory::patch(std::string_view key, const std::function<void(RepoRecord&)>& change) {
  if (RepoRecord* record = match(key)) change(*record);
}

RepoRecord* RepoMemory::match(std::string_view key) {
  if (key.empty()) return nullptr;
  // The stored key wins over another record's ID or Root; only a miss scans the map.
  if (auto it = records_.find(std::string(key)); it != records_.end()) return &it->second;
  for (auto& [stored, record] : records_) {
    if (repoMemoryMatches(stored, record, key)) return &record;
  }
  return nullptr;
}

size_t RepoMemory::indexOf(std::type_index type) const {
  for (size_t i = 0; i < registrations_.size(); ++i) {
    if (registrations_[i].type == type) return i;
  }
  return kNone;
}

}  // namespace larkspire::views

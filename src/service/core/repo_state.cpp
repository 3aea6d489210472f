#include "service/core/repo_state.h"

namespace larkspire::service {

void repoState::addRecord(const git::CommandRecord& record) {
  std::lock_guard lock(outputMu_);
  outputs_.push_back(record);
  while (outputs_.size() > kMaxRecords) outputs_.pop_front();
  commandsRun_.fetch_add(1);
}

std::vector<git::CommandRecord> repoState::recentOutput(int64_t n) const {
  std::lock_guard lock(outputMu_);
  size_t count = outputs_.size();
  if (n > 0 && static_cast<size_t>(n) < count) count = static_cast<size_t>(n);
  return {outputs_.end() - static_cast<std::ptrdiff_t>(count), outputs_.end()};
}

}  // namespace larkspire::service

#pragma once

// The state of one open repository, shared by every operation on it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "git/discover.h"
#include "git/runner.h"
#include "service/core/read_gates.h"

namespace larkspire::service {

// The write lock of one repository: a mutex that also tells how many callers
// wait for it, so that an operation queued behind another can be seen.
class writeLock {
 public:
  void lock() {
    waiting_.fetch_add(1);
    mu_.lock();
    waiting_.fetch_sub(1);
  }
  bool try_lock() { return mu_.try_lock(); }
  void unlock() { mu_.unlock(); }
  int waiting() const { return waiting_.load(); }

 private:
  std::mutex mu_;
  std::atomic<int> waiting_{0};
};

struct repoState {
  git::Repo repo;       // as discovered when opened; not refreshed
  std::string workDir;  // the id the state is registered under
  git::Runner runner;   // Record feeds this state's command log
  // The write lock: changing operations hold it for their whole Git work;
  // reads never take it. Taken before outputMu.
  writeLock write;
  // The change list's reads: one status read at a time, and one statistics
  // pass, a newer one cancelling the one that runs.
  serialGate statusReads;
  latestGate statsPasses;

  // A Git folder was found (a plain folder opens all the same).
  bool hasGit() const { return !repo.GitDir.empty(); }
  // The folder whose files the file screens show.
  const std::string& filesDir() const { return workDir.empty() ? repo.Root : workDir; }

  // The command log: the last 100 commands, oldest first.
  void addRecord(const git::CommandRecord& record);
  // The last n records (all of them when n <= 0 or larger than the log).
  std::vector<git::CommandRecord> recentOutput(int64_t n) const;
  // Every command recorded since the repository was opened, beyond the
  // log's reach too: what a test or benchmark counts a step's runs by.
  uint64_t commandsRun() const { return commandsRun_.load(); }

 private:
  static constexpr size_t kMaxRecords = 100;
  mutable std::mutex outputMu_;
  std::deque<git::CommandRecord> outputs_;
  std::atomic<uint64_t> commandsRun_{0};
};

}  // namespace larkspire::service

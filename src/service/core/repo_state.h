#pragma once

// The state of one open repository, shared by every operation on it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "git/discover.h"
#include "git/ref_files_memo.h"
#include "git/runner.h"
#include "model/repo_change.h"
#include "service/core/config_cache.h"
#include "service/core/file_identity.h"
#include "service/core/index_warmth.h"
#include "service/core/read_gates.h"
#include "service/core/shown_diff.h"
#include "service/core/staged_counts.h"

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

// A log of the last 100 commands, oldest first. Safe from any thread.
class commandLog {
 public:
  void add(const git::CommandRecord& record);
  // The last n records (all of them when n <= 0 or larger than the log).
  std::vector<git::CommandRecord> recent(int64_t n) const;

 private:
  static constexpr size_t kMaxRecords = 100;
  mutable std::mutex mu_;
  std::deque<git::CommandRecord> records_;
};

struct repoState {
  git::Repo repo;       // as discovered when opened; not refreshed
  std::string workDir;  // the id the state is registered under
  git::Runner runner;   // Record feeds this state's command log
  // The write lock: changing operations hold it for their whole Git work;
  // reads never take it. Taken before the command log's lock.
  writeLock write;
  // The change list's reads: one status read at a time, and one statistics
  // pass, a newer one cancelling the one that runs.
  serialGate statusReads;
  latestGate statsPasses;
  // Whether the change list's next status read refreshes the index.
  indexWarmth warmth;
  // The work-tree diff last shown, which a stage of its lines may cut.
  shownDiffs shown;
  // The staged line counts of the change list, by the blobs they were read
  // from.
  stagedCounts staged;
  // The digest of the ref files that history views are kept under.
  git::RefFilesMemo refFiles;
  // The Git configuration, read again when a file it comes from changed.
  configCache config;

  // A Git folder was found (a plain folder opens all the same).
  bool hasGit() const { return !repo.GitDir.empty(); }
  // The folder whose files the file screens show.
  const std::string& filesDir() const { return workDir.empty() ? repo.Root : workDir; }

  // Called as a status read begins: the index it is about to read.
  void noteStatusRead();
  // change without the index when the index is still the file the last
  // status read began on: that read showed it already (the program's own
  // write, followed by its own refresh). Safe from any thread.
  model::RepoChange unseen(model::RepoChange change) const;

  // The command log: the last 100 commands, oldest first.
  void addRecord(const git::CommandRecord& record);
  std::vector<git::CommandRecord> recentOutput(int64_t n) const { return output_.recent(n); }
  // Every command recorded since the repository was opened, beyond the
  // log's reach too: what a test or benchmark counts a step's runs by.
  uint64_t commandsRun() const { return commandsRun_.load(); }

 private:
  commandLog output_;
  std::atomic<uint64_t> commandsRun_{0};
  mutable std::mutex readMu_;
  std::optional<fileIdentity> statusIndex_;  // guarded by readMu_
};

}  // namespace larkspire::service

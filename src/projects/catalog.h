#pragma once

// The repository catalogue of the whole process: the repositories found
// below the scan roots, the roots, the paths the user hid and the quick
// status of every repository. One worker thread (the actor) owns all of it
// and runs every change as a queued command; scans and status sweeps run on
// threads of their own and hand their results back as commands. Each change
// is published as an immutable Snapshot that readers take without waiting
// and subscribers receive on the actor's thread.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "logging/slog.h"
#include "projects/discovery.h"
#include "projects/index.h"
#include "projects/stats.h"

namespace larkspire::projects {

// Unforced status sweeps start at most this often.
inline constexpr std::chrono::seconds kStatsInterval{120};
// Status processes running at once in one read run.
inline constexpr int kStatsWorkers = 8;
// Time allowed to one status process.
inline constexpr std::chrono::seconds kStatTimeout{5};
// Readings are handed to the catalogue in batches this often.
inline constexpr std::chrono::milliseconds kStatsFlush{300};
// Most entries a restored list keeps.
inline constexpr std::size_t kMaxRestored = 5000;

// The published state of the catalogue; never changed once published.
struct Snapshot {
  std::vector<Repo> Repos;                // in catalogue order, hidden ones included
  std::vector<std::string> Roots;         // the saved scan roots (no extra roots)
  std::vector<std::string> Hidden;        // hidden repository folders
  bool Scanning = false;                  // a scan is running
  bool Stale = false;                     // restored from the saved index, not scanned since
  base::Time ScannedAt;                   // end of the last completed scan; zero when none
  std::string Err;                        // "save-failed" when saving a scan's result failed
  uint64_t Version = 0;                   // number of the publication, 1 for the first
  std::map<std::string, RepoStat> Stats;  // repository Path → its latest reading
};

// Callbacks tests set to follow and hold the actor; none is set in the
// program.
struct Hooks {
  // In a scan's thread, before the walk starts, with the scan's context (a
  // test may hold the scan there).
  std::function<void(const base::Context& scan)> scanStarted;
  // On the actor, before a scan's completion is applied.
  std::function<void()> beforeScanDone;
  // In a status worker, before and after one reading.
  std::function<void(const std::string& path)> statBegin;
  std::function<void(const std::string& path)> statEnd;
  // On the actor, after a batch of readings was applied.
  std::function<void(bool final)> batchApplied;
  // Takes the place of statOf, for tests of the order of readings.
  std::function<base::Result<RepoStat>(const base::Context&, std::string_view gitBinary,
                                       std::string_view path)>
      readStat;
};

struct Deps {
  // Where the catalogue is saved and restored; nothing is saved without one.
  std::shared_ptr<IndexStore> Store;
  // Further scan roots, asked at every scan and never saved.
  std::function<std::vector<std::string>()> ExtraRoots;
  // The home folder of the default roots; empty: the user's.
  std::string Home;
  // The git executable of the status readings; "git" when absent or empty.
  std::function<std::string()> GitBinary;
  logging::SLogger Logger;
  // The clock of scan times and sweep intervals; base::Time::Now when absent.
  std::function<base::Time()> Now;
  Hooks Test;
};

class Service : public std::enable_shared_from_this<Service> {
 public:
  // Starts the actor; nothing is loaded until Restore.
  static std::shared_ptr<Service> New(Deps deps);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Loads the saved index and publishes it; waits until done. Does nothing
  // once closed.
  void Restore();
  // The latest snapshot; an empty one (Version 0) before the first. Never
  // waits.
  std::shared_ptr<const projects::Snapshot> Snapshot() const;
  // fn receives every later publication, on the actor's thread: it must
  // return quickly and never wait for the catalogue.
  void Subscribe(std::function<void(const std::shared_ptr<const projects::Snapshot>&)> fn);

  // Every request below returns at once; the actor runs it in order.
  void Scan();
  // Scans when the catalogue is stale, never scanned or at least maxAge old,
  // and no scan runs.
  void ScanIfStale(std::chrono::nanoseconds maxAge);
  // Adds a scan root, then scans.
  void AddRoot(std::string_view path);
  // Adds one folder as a catalogue entry and reads its status.
  void AddRepo(std::string_view path);
  void Hide(std::string_view path);
  void Unhide(std::string_view path);
  // Sweeps the status of every repository unless one swept recently.
  void RefreshStats();
  // Stops the catalogue once: cancels its scan and readings, runs what is
  // queued and waits for its threads. Later requests are dropped.
  void Close();

  // Waits until every request queued before it has run; for tests.
  void Barrier();

 private:
  struct Impl;
  explicit Service(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// Equal lists: same length and, position by position, the same Path, Name,
// Branch, Remote and Mtime.
bool sameRepos(const std::vector<Repo>& a, const std::vector<Repo>& b);

// The valid part of a list read from the saved index: absolute paths only,
// the first of those naming the same folder, at most kMaxRestored.
std::vector<std::string> validPaths(const std::vector<std::string>& paths);
std::vector<Repo> validRepos(const std::vector<Repo>& repos);

}  // namespace larkspire::projects

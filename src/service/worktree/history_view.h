#pragma once

// What one history view (a repository, a revision or every ref, a path and a
// filter) keeps between pages, so that paging through a long history walks
// it once: the log still running where the last read stopped, every commit
// it has passed in display order with its parents (object names kept as
// bytes), and the graph lanes where the last page ended. A view is valid
// only for the refs it walked; views are few and the least recently used is
// dropped first. A walk left unread for a while is stopped, since git holds
// what it walked in memory; the next page starts it again.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "git/log_walk.h"
#include "model/graph.h"

namespace larkspire::service {

// The most commits one history page may hold (about 50 MB of records).
inline constexpr int64_t kMaxHistoryPage = 100'000;
// The most commits a view lists (about 30 bytes a commit); past it, pages
// are read with a skip, lanes continuing only from the page before.
inline constexpr size_t kMaxListedCommits = 2'000'000;
// How long a walk may wait unread before it is stopped.
inline constexpr std::chrono::seconds kIdleWalk{60};

// Commits in display order with their parents, each object name held as
// bytes. A first parent that is the next commit listed (most of them, in a
// history's display order) is kept as a bit instead of a name.
class CommitList {
 public:
  // Appends a commit given as hexadecimal object names; false, and nothing
  // appended, when a name does not read or its length differs from the first
  // commit's.
  bool Add(std::string_view hash, const std::vector<std::string>& parents);
  // Keeps the first n commits.
  void Truncate(size_t n);
  void Clear();

  size_t Size() const { return starts_.size() - 1; }
  std::string Hash(size_t i) const;
  // Whether commit i is the one named hex.
  bool HashIs(size_t i, std::string_view hex) const;
  // The parents of commit i into out (replacing what it held).
  void Parents(size_t i, std::vector<std::string>& out) const;
  // The heap the list takes, in bytes.
  size_t Bytes() const;

 private:
  size_t width_ = 0;     // bytes per object name
  std::string names_;    // every commit's name, width_ bytes each
  std::string parents_;  // every commit's parents' names, in order, but those of nextIsParent_
  std::vector<uint32_t> starts_{0};  // commit i's parents are [starts_[i], starts_[i+1])
  std::vector<bool> nextIsParent_;   // commit i's first parent is commit i + 1, not in parents_
};

struct HistoryView {
  std::mutex Mu;  // held while a page of the view is read
  std::string Key;
  uint64_t Refs = 0;  // fingerprint of the refs the view walked

  int64_t Next = 0;         // the position where the last page ended
  model::LaneLayout Lanes;  // the lanes at Next

  CommitList Seen;                             // the commits the walk has passed
  std::unique_ptr<git::LogWalk> Walk;          // placed just after Seen, when running
  bool Complete = false;                       // Seen holds every commit of the view
  bool TooLong = false;                        // Seen passed its bound and was dropped
  std::chrono::steady_clock::time_point Used;  // when a page last read the view
};

class HistoryViews {
 public:
  // Walks left unread for idle are stopped.
  explicit HistoryViews(std::chrono::milliseconds idle = kIdleWalk);
  ~HistoryViews();
  HistoryViews(const HistoryViews&) = delete;
  HistoryViews& operator=(const HistoryViews&) = delete;

  // The view of key for refs, made the most recently used; a new one when
  // there is none or it walked other refs.
  std::shared_ptr<HistoryView> Get(const std::string& key, uint64_t refs);

 private:
  // Stops the walks of dropped views and those left unread for idle, until
  // the views go.
  void stopIdleWalks();

  const std::chrono::milliseconds idle_;
  std::mutex mu_;
  std::condition_variable wake_;
  bool closing_ = false;
  std::list<std::shared_ptr<HistoryView>> views_;      // most recently used first
  std::vector<std::shared_ptr<HistoryView>> dropped_;  // their walks stopped by reaper_
  std::thread reaper_;
};

}  // namespace larkspire::service

#pragma once

// What one history view (a repository, a revision or every ref, a path and a
// filter) keeps between pages, so that paging through a long history costs
// time in proportion to its length: where the last page ended with the graph
// lanes there, and, once a page lies far down or away from that point, every
// commit of the view in display order with its parents, object names kept as
// bytes. A view is valid only for the refs it walked; views are few and the
// least recently used is dropped first.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/graph.h"

namespace larkspire::service {

// The most commits one history page may hold (about 50 MB of records).
inline constexpr int64_t kMaxHistoryPage = 100'000;
// Pages that end within this many commits of the top are read with a skip
// when they start at the top or follow the previous page; others are read by
// name from the view's list.
inline constexpr int64_t kHistoryDirectReach = 10'000;
// The longest list a view keeps (about 50 bytes a commit); past it, pages
// are read with a skip, lanes continuing only from the page before.
inline constexpr size_t kMaxListedCommits = 2'000'000;

// Commits in display order with their parents, each object name held as
// bytes.
class CommitList {
 public:
  // Appends a commit given as hexadecimal object names (parents separated by
  // spaces); false, and nothing appended, when a name does not read or its
  // length differs from the first commit's.
  bool Add(std::string_view hash, std::string_view parents);

  size_t Size() const { return starts_.size() - 1; }
  std::string Hash(size_t i) const;
  // The parents of commit i into out (replacing what it held).
  void Parents(size_t i, std::vector<std::string>& out) const;
  // The heap the list takes, in bytes.
  size_t Bytes() const;

 private:
  size_t width_ = 0;                  // bytes per object name
  std::string names_;                 // every commit's name, width_ bytes each
  std::string parents_;               // every commit's parents' names, in order
  std::vector<uint32_t> starts_{0};   // commit i's parents are [starts_[i], starts_[i+1])
};

struct HistoryView {
  std::mutex Mu;  // held while a page of the view is read
  std::string Key;
  uint64_t Refs = 0;  // fingerprint of the refs the view walked

  int64_t Next = 0;          // the position where the last page ended
  model::LaneLayout Lanes;  // the lanes at Next

  std::optional<CommitList> Listed;  // every commit of the view, once read
  bool TooLong = false;              // the list passed its bound and was dropped
};

class HistoryViews {
 public:
  // The view of key for refs, made the most recently used; a new one when
  // there is none or it walked other refs.
  std::shared_ptr<HistoryView> Get(const std::string& key, uint64_t refs);

 private:
  std::mutex mu_;
  std::list<std::shared_ptr<HistoryView>> views_;  // most recently used first
};

}  // namespace larkspire::service

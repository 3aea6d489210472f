#pragma once

// The window's loaded history list, kept compact: a list scrolled to its end
// over a million commits holds a million rows.
//
// A row is one fixed record; its texts live in shared stores:
//  - hashes and parents as 20 raw bytes (any other text is kept aside);
//  - the short hash as a length of the full hash's prefix;
//  - authors with their e-mail, and ref names, interned once per list;
//  - the subject line in a text arena of blocks that never move;
//  - the graph row as two bits per lane cell;
//  - a first parent that is the next row's hash as one bit (in topological
//    order most commits are followed by their first parent).
// Every store grows by chunks, so no append copies the rows loaded before it.
// Rows are appended or the whole list replaced, never edited in place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/time.h"
#include "model/history.h"

namespace larkspire::views {

namespace history_store {

// A vector grown by fixed chunks: an element never moves once appended, and
// growing never holds two copies of the elements.
template <class T, size_t ChunkSize>
class ChunkedVector {
 public:
  ChunkedVector() = default;
  ChunkedVector(ChunkedVector&& o) noexcept
      : chunks_(std::move(o.chunks_)), size_(std::exchange(o.size_, 0)) {}
  ChunkedVector& operator=(ChunkedVector&& o) noexcept {
    chunks_ = std::move(o.chunks_);
    size_ = std::exchange(o.size_, 0);
    o.chunks_.clear();
    return *this;
  }
  size_t size() const { return size_; }
  const T& operator[](size_t i) const { return chunks_[i / ChunkSize][i % ChunkSize]; }
  T& operator[](size_t i) { return chunks_[i / ChunkSize][i % ChunkSize]; }
  void push_back(const T& value) {
    if (size_ == chunks_.size() * ChunkSize) chunks_.push_back(std::make_unique<T[]>(ChunkSize));
    (*this)[size_] = value;
    ++size_;
  }
  // Keeps the last chunk: a list that pushes and pops about a chunk's edge
  // makes it once.
  void pop_back() { --size_; }
  void clear() {
    chunks_.clear();
    size_ = 0;
  }
  size_t bytes() const { return chunks_.size() * ChunkSize * sizeof(T); }

 private:
  std::vector<std::unique_ptr<T[]>> chunks_;
  size_t size_ = 0;
};

// Texts appended into blocks that never move, each text whole in one block.
class TextArena {
 public:
  // A text up to this size is put in a block of this size.
  static constexpr size_t kBlockSize = size_t{1} << 20;
  // Where a text was put: its block, and its offset in that block.
  struct Span {
    uint32_t Block = 0;
    uint32_t Offset = 0;
    uint32_t Size = 0;
  };
  Span add(std::string_view text);
  std::string_view at(Span span) const {
    if (span.Size == 0) return {};
    return {blocks_[span.Block].Data.get() + span.Offset, span.Size};
  }
  void clear() {
    blocks_.clear();
    used_ = 0;
  }
  size_t bytes() const;

 private:
  struct Block {
    std::unique_ptr<char[]> Data;
    size_t Capacity = 0;
  };
  std::vector<Block> blocks_;
  size_t used_ = 0;  // of the last block
};

// Texts kept once, each named by its index.
class Interned {
 public:
  uint32_t add(std::string_view text);
  std::string_view at(uint32_t id) const { return arena_.at(texts_[id]); }
  void clear();
  size_t bytes() const;

 private:
  TextArena arena_;
  std::vector<TextArena::Span> texts_;
  std::unordered_map<std::string_view, uint32_t> ids_;  // views into arena_
};

}  // namespace history_store

class HistoryRows;

// One row of a HistoryRows, read through: valid while the list is not
// cleared or replaced.
class HistoryRow {
 public:
  std::string hash() const;
  std::string shortHash() const;
  std::string_view subject() const;
  std::string_view author() const;
  std::string_view email() const;
  base::Time time() const;
  size_t parentCount() const;
  std::string parent(size_t i) const;
  std::vector<std::string> parents() const;
  size_t refCount() const;
  std::string_view ref(size_t i) const;
  std::vector<std::string> refs() const;
  bool hasGraph() const;
  // The graph row as the service gave it (model::CommitInfo::Graph).
  std::string graph() const;
  // The whole row as a record.
  model::CommitInfo info() const;

 private:
  friend class HistoryRows;
  HistoryRow(const HistoryRows& rows, size_t index) : rows_(&rows), index_(index) {}
  const HistoryRows* rows_;
  size_t index_;
};

class HistoryRows {
 public:
  HistoryRows() = default;
  // A list moved from is empty.
  HistoryRows(HistoryRows&& o) noexcept;
  HistoryRows& operator=(HistoryRows&& o) noexcept;
  HistoryRows(const HistoryRows&) = delete;
  HistoryRows& operator=(const HistoryRows&) = delete;

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.size() == 0; }
  HistoryRow operator[](size_t i) const { return {*this, i}; }
  HistoryRow front() const { return {*this, 0}; }
  HistoryRow back() const { return {*this, rows_.size() - 1}; }

  void push_back(const model::CommitInfo& commit);
  void append(std::span<const model::CommitInfo> commits);
  // Replaces every row.
  void assign(std::span<const model::CommitInfo> commits);
  void clear();

  // The first row of hash, or -1.
  int find(std::string_view hash) const;

  // Bytes the rows and their stores hold.
  size_t bytes() const;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = HistoryRow;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const HistoryRows* rows, size_t i) : rows_(rows), i_(i) {}
    HistoryRow operator*() const { return (*rows_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    iterator operator++(int) {
      iterator was = *this;
      ++i_;
      return was;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }

   private:
    const HistoryRows* rows_ = nullptr;
    size_t i_ = 0;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

 private:
  friend class HistoryRow;
  using Name = std::array<uint8_t, 20>;

  // A subject's span in the row: its block of texts_ in the high bits, its
  // offset in that block in the low ones.
  static constexpr uint32_t kSubjectBlockBits = 20;

  enum Flag : uint8_t {
    HashAside = 1,         // the hash is not 40 hex digits: in hashAside_
    ShortAside = 2,        // the short hash is not a prefix of the hash: in shortAside_
    ParentsAside = 4,      // a parent is not 40 hex digits: in parentsAside_
    GraphAside = 8,        // the graph has cells other than lanes, or many: in graphAside_
    HasRefs = 16,          // refs name the commit: its first in refRows_
    FirstParentNext = 32,  // the first parent is the next row's hash, not in parents_
    SubjectAside = 64,     // the subject is too long for the row's span: in subjectAside_
    TimeAside = 128,       // the author time's seconds are not within 32 bits: in timeAside_
  };

  struct Row {
    Name Hash{};
    uint32_t Seconds = 0;    // of the author time; the rest is kept with the author
    uint32_t SubjectAt = 0;  // block << kSubjectBlockBits | offset, in texts_
    uint32_t GraphAt = 0;    // first byte in lanes_
    uint32_t Author = 0;     // in people_, with the time's zone offset and nanoseconds
    uint32_t ParentsAt = 0;  // first in parents_; the next row's is past the last
    uint16_t SubjectSize = 0;
    uint8_t GraphCells = 0;
    uint8_t ShortSize = 0;
    uint8_t Flags = 0;
  };
  static_assert(sizeof(Row) <= 48, "a row stays within three quarters of a cache line");

  size_t parentsEnd(size_t row) const;
  // Drops row's first parent from parents_ when it is the hash of the row
  // after it, next; row's parents are the last in parents_.
  void foldFirstParent(size_t row, const Name& next);
  // The row's refs: [first, end) in refs_.
  std::pair<size_t, size_t> refsOf(size_t row) const;
  // Author, NUL, e-mail, NUL, then the time's nanoseconds and zone offset.
  std::string_view personOf(size_t row) const;
  uint64_t keyOfRow(size_t row) const;
  bool rowHasHash(size_t row, std::string_view hash) const;
  bool sameHash(size_t row, size_t other) const;
  // Whether table holds a row of row's hash (key its key).
  bool holds(const std::vector<uint32_t>& table, size_t row, uint64_t key) const;
  int findIn(const std::vector<uint32_t>& table, std::string_view hash, uint64_t key) const;
  // Puts held (row + 1) in the first free slot of index_ from key.
  void place(uint32_t held, uint64_t key);
  void index(size_t row);
  void growIndex();
  // Moves up to slots slots of indexBefore_ into index_.
  void moveIndex(size_t slots);

  history_store::ChunkedVector<Row, 8192> rows_;
  history_store::ChunkedVector<Name, 16384> parents_;
  history_store::ChunkedVector<uint32_t, 16384> refs_;  // in refNames_
  history_store::ChunkedVector<uint8_t, 65536> lanes_;
  history_store::TextArena texts_;
  history_store::Interned people_;  // see personOf
  // The rows that refs name, each with its first in refs_, in row order.
  std::vector<std::pair<uint32_t, uint32_t>> refRows_;
  history_store::Interned refNames_;
  // The rare texts that do not pack, by row (by parent slot for parents).
  std::unordered_map<size_t, std::string> hashAside_, shortAside_, parentsAside_, graphAside_,
      subjectAside_;
  std::unordered_map<size_t, int64_t> timeAside_;
  // Open addressing over rows by hash: row + 1, 0 when empty.
  std::vector<uint32_t> index_;
  // The index before its last growth, while its rows move to index_: those
  // of its slots before indexMoved_ are in index_ as well.
  std::vector<uint32_t> indexBefore_;
  size_t indexMoved_ = 0;
  size_t indexed_ = 0;
};

}  // namespace larkspire::views

#pragma once

// The rows of the diff lists: the diff viewer's unified rows kept in the
// window's state (naming their lines in the loaded diff), the unified rows
// with their own text that the comparison lists, and the side-by-side rows
// built when the split layout draws. Plain data and functions, no Qt.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/diff.h"
#include "model/line_words.h"

namespace larkspire::views {

// One row of the commit detail's flattened patch. It holds no text: what it
// shows is read in place from the commit's diffs it was built from, so a
// 200,000-line commit costs its rows 24 bytes each.
struct commitDetailRow {
  int Kind = 0;       // 0 a patch line, 1 a file header, 2 a hunk header
  uint32_t File = 0;  // its diff in CommitDetail::Diffs
  uint32_t Hunk = 0;  // hunk and line rows: the diff's hunk
  uint32_t Line = 0;  // line rows: the hunk's line
  // File rows: the diff's added and removed lines.
  uint32_t Additions = 0, Deletions = 0;
};

// Collapsed hunks by index; a missing entry counts as expanded.
using hunkCollapseMap = std::map<int, bool>;

// One row of the working tree's unified list, as a diffRowStore hands it
// out: a hunk header or one of its lines. It holds no text: what it shows is
// read in place from the loaded diff.
struct diffRowRef {
  int Index = 0;       // the hunk's index in Diff.Hunks
  int LineIndex = -1;  // the line's index in its hunk; -1 on a header row
  uint8_t Kind = 0;    // the line's kind ('+', '-', ' '); 0 on a header row

  bool header() const { return LineIndex < 0; }
  friend bool operator==(const diffRowRef&, const diffRowRef&) = default;
};

// The working tree's unified rows, kept per hunk rather than per line: each
// hunk's header row, its lines following it unless it is folded. A row's hunk
// is found by a binary search over the headers' rows, its line by
// subtraction and its kind from the hunk's lines, so a 400,000-line diff of
// 20,000 hunks costs its rows 80 KB. Rows handed over as a list (made by
// hand, not from a diff) are kept as given. Readers get rows by value.
class diffRowStore {
 public:
  // The rows in order; random access, each read by value.
  class iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = diffRowRef;
    using difference_type = std::ptrdiff_t;
    using reference = diffRowRef;
    using pointer = void;

    iterator() = default;
    diffRowRef operator*() const;
    diffRowRef operator[](difference_type n) const { return *(*this + n); }
    iterator& operator++();
    iterator operator++(int) {
      iterator was = *this;
      ++*this;
      return was;
    }
    iterator& operator--() { return *this -= 1; }
    iterator operator--(int) {
      iterator was = *this;
      --*this;
      return was;
    }
    iterator& operator+=(difference_type n);
    iterator& operator-=(difference_type n) { return *this += -n; }
    friend iterator operator+(iterator it, difference_type n) { return it += n; }
    friend iterator operator+(difference_type n, iterator it) { return it += n; }
    friend iterator operator-(iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.row_) - static_cast<difference_type>(b.row_);
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.row_ == b.row_; }
    friend auto operator<=>(const iterator& a, const iterator& b) { return a.row_ <=> b.row_; }

   private:
    friend class diffRowStore;
    iterator(const diffRowStore* rows, size_t row);
    const diffRowStore* rows_ = nullptr;
    size_t row_ = 0;
    size_t hunk_ = 0;  // per-hunk rows: the hunk row_ falls in
  };

  diffRowStore() = default;
  // Rows kept as given, one by one.
  explicit diffRowStore(std::vector<diffRowRef> rows);

  size_t size() const { return perHunk_ ? size_ : list_.size(); }
  bool empty() const { return size() == 0; }
  diffRowRef operator[](size_t i) const;
  diffRowRef at(size_t i) const;  // throws std::out_of_range past the end
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  // The rows of the hunk headers, in order.
  std::vector<int> headerRows() const;
  // Whether each row comes after the one before it in the diff's order.
  bool inOrder() const;
  // Lines' kinds are read from diff, which must outlive the rows' use (the
  // window points its rows at its own diff).
  void readKindsFrom(const model::Diff* diff) { diff_ = diff; }

  friend bool operator==(const diffRowStore& a, const diffRowStore& b);

 private:
  friend diffRowStore buildDiffRowRefs(const hunkCollapseMap*, const model::Diff&);
  // The hunk a per-hunk row falls in.
  size_t hunkOf(size_t row) const;
  diffRowRef rowIn(size_t hunk, size_t row) const;

  bool perHunk_ = false;
  std::vector<uint32_t> headers_;  // per hunk, its header's row
  size_t size_ = 0;
  const model::Diff* diff_ = nullptr;
  std::vector<diffRowRef> list_;  // rows given as a list
};

// What a row names in the diff it was built from; an empty hunk or line
// when the diff no longer holds it.
const model::Hunk& diffRowHunk(const model::Diff& diff, const diffRowRef& row);
model::DiffLineView diffRowLine(const model::Diff& diff, const diffRowRef& row);
// The header's text on a header row, else the line's.
std::string_view diffRowText(const model::Diff& diff, const diffRowRef& row);

// The word spans of a loaded diff's lines, worked out a line pair at a time
// as lines ask and kept until clear (model::LineWordSpans): a diff of
// 400,000 lines pays only for the lines drawn or copied.
class hunkWordSpans {
 public:
  // The spans of a line row; empty for a header or a line without a
  // changed partner. Valid until the next call or clear.
  const std::vector<model::WordSpan>& of(const model::Diff& diff, const diffRowRef& row);
  void clear() { lines_.Clear(); }
  // Hunks whose lines were asked for since the last clear.
  size_t hunks() const { return lines_.Hunks(); }

 private:
  model::LineWordSpans lines_;
};

// One row of a unified list that carries its own text: a hunk header (Hunk
// set) or one of its lines.
struct diffRow {
  std::string Hunk;  // the header text on a header row; empty on a line row
  model::DiffLine Line;
  std::vector<model::WordSpan> Words;  // empty when the line has no partner
  int Index = 0;                       // the hunk's index in Diff.Hunks
  int LineIndex = -1;                  // the line's index in its hunk; -1 on a header row

  bool header() const { return !Hunk.empty(); }
  friend bool operator==(const diffRow& a, const diffRow& b) {
    return a.Hunk == b.Hunk && a.Index == b.Index && a.LineIndex == b.LineIndex &&
           a.Line.Kind == b.Line.Kind && a.Line.Text == b.Line.Text &&
           a.Line.OldNo == b.Line.OldNo && a.Line.NewNo == b.Line.NewNo;
  }
};

// One row of the side-by-side list: a header, a change row (a removed line
// left and/or an added line right) or a context row (one line both sides).
struct splitRow {
  std::string Hunk;
  int Index = 0;
  model::DiffLine Left, Right;  // Kind 0 for an empty cell
  std::vector<model::WordSpan> LeftWords, RightWords;
  int LeftIndex = -1, RightIndex = -1;  // -1 when that side holds no changed line

  bool header() const { return !Hunk.empty(); }
  friend bool operator==(const splitRow& a, const splitRow& b) {
    auto same = [](const model::DiffLine& x, const model::DiffLine& y) {
      return x.Kind == y.Kind && x.Text == y.Text && x.OldNo == y.OldNo && x.NewNo == y.NewNo;
    };
    return a.Hunk == b.Hunk && a.Index == b.Index && a.LeftIndex == b.LeftIndex &&
           a.RightIndex == b.RightIndex && same(a.Left, b.Left) && same(a.Right, b.Right);
  }
};

// Word spans of a hunk's lines, one list per line: only a removed line
// paired with the added line at the same place of the run that follows it
// gets spans.
std::vector<std::vector<model::WordSpan>> annotateDiffLines(const model::HunkLines& lines);

std::vector<diffRow> buildDiffRows(const hunkCollapseMap* collapsed, const model::Diff& diff);
// The working tree's unified rows of diff: a header per hunk, then its lines
// unless it is collapsed. The rows read their lines' kinds from diff.
diffRowStore buildDiffRowRefs(const hunkCollapseMap* collapsed, const model::Diff& diff);
std::vector<splitRow> buildSplitRows(const hunkCollapseMap* collapsed, const model::Diff& diff);

}  // namespace larkspire::views

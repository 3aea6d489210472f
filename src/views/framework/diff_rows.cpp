/*
 * Turns a loaded diff into the rows of a list, in three forms. buildDiffRows and buildSplitRows
 * copy the text and word spans into each row, while buildDiffRowRefs stores just the row number of
 * each hunk header and a pointer to the diff. The store computes a row from those when it is read,
 * and the diffRow lookup functions then fetch its text from the diff passed to them. A collapsed
 * hunk keeps its header row in all three forms.
 */
#include "views/framework/diff_rows.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "model/word_diff.h"

namespace larkspire::views {
namespace {

// Without a map no hunk is collapsed, and an entry holding false counts as expanded.
bool collapsedAt(const hunkCollapseMap* collapsed, int i) {
  if (!collapsed) return false;
  auto it = collapsed->find(i);
  return it != collapsed->end() && it->second;
}

}  // namespace

std::vector<std::vector<model::WordSpan>> annotateDiffLines(const model::HunkLines& lines) {
  return model::AnnotateHunkWords(lines);
}

std::vector<diffRow> buildDiffRows(const hunkCollapseMap* collapsed, const model::Diff& diff) {
  std::vector<diffRow> rows;
  // Lines of collapsed hunks are counted as well, so this is an upper bound and the vector does
  // not grow while it is filled.
  size_t lines = 0;
  for (const model::Hunk& h : diff.Hunks) lines += 1 + h.Lines.size();
  rows.reserve(lines);
  for (size_t i = 0; i < diff.Hunks.size(); ++i) {
    const model::Hunk& hunk = diff.Hunks[i];
    const int index = static_cast<int>(i);
    diffRow header;
    header.Hunk = hunk.Header;
    header.Index = index;
    rows.push_back(std::move(header));
    // Skipping here also saves comparing the words of lines that are not shown.
    if (collapsedAt(collapsed, index)) continue;
    std::vector<std::vector<model::WordSpan>> words = annotateDiffLines(hunk.Lines);
    for (size_t j = 0; j < hunk.Lines.size(); ++j) {
      diffRow row;
      row.Line = hunk.Lines[j].Owned();
      if (j < words.size()) row.Words = std::move(words[j]);
      row.Index = index;
      row.LineIndex = static_cast<int>(j);
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

diffRowStore buildDiffRowRefs(const hunkCollapseMap* collapsed, const model::Diff& diff) {
  diffRowStore rows;
  rows.perHunk_ = true;
  rows.diff_ = &diff;
  rows.headers_.reserve(diff.Hunks.size());
  size_t at = 0;
  for (size_t i = 0; i < diff.Hunks.size(); ++i) {
    // Hunks of 3, 2 and 4 lines with the second collapsed get headers at rows 0, 4 and 5, and 10
    // rows in all.
    rows.headers_.push_back(static_cast<uint32_t>(at));
    at += 1 + (collapsedAt(collapsed, static_cast<int>(i)) ? 0 : diff.Hunks[i].Lines.size());
  }
  rows.size_ = at;
  return rows;
}

diffRowStore::diffRowStore(std::vector<diffRowRef> rows) : list_(std::move(rows)) {}

size_t diffRowStore::hunkOf(size_t row) const {
  // The first header beyond the row belongs to the next hunk, so the row's own is one before it:
  // with headers at 0, 4 and 5, row 3 gives hunk 0 and row 4 gives hunk 1. The row must be below
  // size_; with no headers the subtraction would wrap around.
  auto it = std::upper_bound(headers_.begin(), headers_.end(), row);
  return static_cast<size_t>(it - headers_.begin()) - 1;
}

diffRowRef diffRowStore::rowIn(size_t hunk, size_t row) const {
  const int index = static_cast<int>(hunk);
  if (row == headers_[hunk]) return diffRowRef{index, -1, 0};
  const size_t line = row - headers_[hunk] - 1;
  uint8_t kind = 0;
  // The line is checked against the diff as it is now; one it doesn't hold gets kind 0.
  if (diff_ && hunk < diff_->Hunks.size() && line < diff_->Hunks[hunk].Lines.size()) {
    kind = diff_->Hunks[hunk].Lines.KindAt(line);
  }
  return diffRowRef{index, static_cast<int>(line), kind};
}

// Does not check i; at() does.
diffRowRef diffRowStore::operator[](size_t i) const {
  return perHunk_ ? rowIn(hunkOf(i), i) : list_[i];
}

diffRowRef diffRowStore::at(size_t i) const {
  if (i >= size()) throw std::out_of_range("diff row past the end");
  return (*this)[i];
}

std::vector<int> diffRowStore::headerRows() const {
  std::vector<int> out;
  if (perHunk_) {
    out.assign(headers_.begin(), headers_.end());
    return out;
  }
  for (size_t i = 0; i < list_.size(); ++i) {
    if (list_[i].header()) out.push_back(static_cast<int>(i));
  }
  return out;
}

bool diffRowStore::inOrder() const {
  if (perHunk_) return true;
  auto place = [](const diffRowRef& r) { return std::pair(r.Index, r.LineIndex); };
  return std::adjacent_find(list_.begin(), list_.end(),
                            [&](const diffRowRef& a, const diffRowRef& b) {
                              return !(place(a) < place(b));
                            }) == list_.end();
}

bool operator==(const diffRowStore& a, const diffRowStore& b) {
  if (a.perHunk_ && b.perHunk_ && a.diff_ == b.diff_) {
    // With one diff behind both, equal layout means equal rows. The size is needed besides the
    // headers: a single hunk of 3 lines has its header at row 0 open or folded, but 4 rows or 1.
    return a.size_ == b.size_ && a.headers_ == b.headers_;
  }
  if (!a.perHunk_ && !b.perHunk_) return a.list_ == b.list_;
  // Different diffs, or a list against per-hunk rows, are compared row by row, as their kinds may
  // differ.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

diffRowStore::iterator::iterator(const diffRowStore* rows, size_t row) : rows_(rows), row_(row) {
  // The end position falls in no hunk, so hunk_ is not looked up for it.
  if (rows_->perHunk_ && row_ < rows_->size_) hunk_ = rows_->hunkOf(row_);
}

diffRowRef diffRowStore::iterator::operator*() const {
  return rows_->perHunk_ ? rows_->rowIn(hunk_, row_) : rows_->list_[row_];
}

diffRowStore::iterator& diffRowStore::iterator::operator++() {
  ++row_;
  // A hunk has at least its header row, so one step enters at most one new hunk and needs no
  // search.
  if (rows_->perHunk_ && hunk_ + 1 < rows_->headers_.size() && rows_->headers_[hunk_ + 1] == row_) {
    ++hunk_;
  }
  return *this;
}

diffRowStore::iterator& diffRowStore::iterator::operator+=(difference_type n) {
  row_ = static_cast<size_t>(static_cast<difference_type>(row_) + n);
  // A jump may cross many hunks or come back from the end, so the hunk is searched for again.
  if (rows_->perHunk_ && row_ < rows_->size_) hunk_ = rows_->hunkOf(row_);
  return *this;
}

const model::Hunk& diffRowHunk(const model::Diff& diff, const diffRowRef& row) {
  // Static, so that the reference returned for a missing hunk stays valid.
  static const model::Hunk none;
  return row.Index >= 0 && static_cast<size_t>(row.Index) < diff.Hunks.size()
             ? diff.Hunks[static_cast<size_t>(row.Index)]
             : none;
}

model::DiffLineView diffRowLine(const model::Diff& diff, const diffRowRef& row) {
  const model::Hunk& h = diffRowHunk(diff, row);
  return row.LineIndex >= 0 && static_cast<size_t>(row.LineIndex) < h.Lines.size()
             ? h.Lines[static_cast<size_t>(row.LineIndex)]
             : model::DiffLineView{};
}

std::string_view diffRowText(const model::Diff& diff, const diffRowRef& row) {
  const model::Hunk& h = diffRowHunk(diff, row);
  if (row.header()) return h.Header;
  const auto line = static_cast<size_t>(row.LineIndex);
  return line < h.Lines.size() ? h.Lines.TextAt(line) : std::string_view();
}

const std::vector<model::WordSpan>& hunkWordSpans::of(const model::Diff& diff,
                                                      const diffRowRef& row) {
  static const std::vector<model::WordSpan> none;
  // A header's LineIndex of -1 would become a huge line number in the cast below.
  if (row.header()) return none;
  return lines_.Of(static_cast<uint64_t>(row.Index), diffRowHunk(diff, row).Lines,
                   static_cast<size_t>(row.LineIndex));
}

std::vector<splitRow> buildSplitRows(const hunkCollapseMap* collapsed, const model::Diff& diff) {
  std::vector<splitRow> rows;
  struct Pending {
    model::DiffLineView line;
    std::vector<model::WordSpan>* words;
    int index;
  };
  for (size_t i = 0; i < diff.Hunks.size(); ++i) {
    const model::Hunk& hunk = diff.Hunks[i];
    const int index = static_cast<int>(i);
    splitRow header;
    header.Hunk = hunk.Header;
    header.Index = index;
    rows.push_back(std::move(header));
    if (collapsedAt(collapsed, index)) continue;
    std::vector<std::vector<model::WordSpan>> words = annotateDiffLines(hunk.Lines);
    // Gives each line a list before pointers to the lists are taken; resizing later could leave
    // them dangling.
    words.resize(hunk.Lines.size());
    std::vector<Pending> removed, added;
    auto flush = [&] {
      // Pairs the run's lines by position: 2 removed and 3 added give 3 rows, the last with an
      // empty left cell.
      const size_t n = std::max(removed.size(), added.size());
      for (size_t m = 0; m < n; ++m) {
        splitRow row;
        row.Index = index;
        if (m < removed.size()) {
          row.Left = removed[m].line.Owned();
          row.LeftWords = std::move(*removed[m].words);
          row.LeftIndex = removed[m].index;
        }
        if (m < added.size()) {
          row.Right = added[m].line.Owned();
          row.RightWords = std::move(*added[m].words);
          row.RightIndex = added[m].index;
        }
        rows.push_back(std::move(row));
      }
      removed.clear();
      added.clear();
    };
    for (size_t j = 0; j < hunk.Lines.size(); ++j) {
      const model::DiffLineView line = hunk.Lines[j];
      Pending p{line, &words[j], static_cast<int>(j)};
      if (line.Kind == '+') {
        added.push_back(p);
      } else if (line.Kind == '-') {
        removed.push_back(p);
      } else {
        // The changes collected so far come before this context line, so their rows must go in
        // first.
        flush();
        splitRow row;
        row.Index = index;
        // Both indexes stay -1, as a context line is no change.
        row.Left = row.Right = line.Owned();
        rows.push_back(std::move(row));
      }
    }
    // A hunk may end in changes with no context line after them to flush them.
    flush();
  }
  return rows;
}

}  // namespace larkspire::views

#pragma once

// The lines of one hunk, their text kept in one buffer the hunk owns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::model {

// One line of a hunk, as a record that owns its text: what a builder adds.
struct DiffLine {
  uint8_t Kind = 0;   // '+' added, '-' removed, ' ' context
  std::string Text;   // without the prefix character and the line end
  int64_t OldNo = 0;  // 0 for an added line
  int64_t NewNo = 0;  // 0 for a removed line

  struct DiffLineView View() const;
};

// One line of a hunk as read from its buffer. Text points into the hunk's
// buffer: it stays valid while the hunk lives and is not changed.
struct DiffLineView {
  uint8_t Kind = 0;
  std::string_view Text;
  int64_t OldNo = 0;
  int64_t NewNo = 0;

  // An owning copy, for a record that outlives the hunk.
  DiffLine Owned() const { return DiffLine{Kind, std::string(Text), OldNo, NewNo}; }
  friend bool operator==(const DiffLineView&, const DiffLineView&) = default;
};

inline DiffLineView DiffLine::View() const {
  return DiffLineView{Kind, Text, OldNo, NewNo};
}

// The lines of a hunk: each line's kind byte and text back to back in one
// buffer, the end of each line in a 32-bit index. The numbers are not kept
// per line: a line takes the next number of each side it belongs to, so
// they follow from the numbers at a mark every kMarkStride lines. Lines
// whose numbers do not follow that way (a hand-built hunk) make the hunk
// keep every line's numbers. A copy owns its own buffer.
class HunkLines {
 public:
  static constexpr size_t kMarkStride = 32;

  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = DiffLineView;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = DiffLineView;

    iterator() = default;
    DiffLineView operator*() const { return lines_->at(i_, oldNext_, newNext_); }
    iterator& operator++();
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.i_ == b.i_; }
    friend difference_type operator-(const iterator& a, const iterator& b) {
      return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
    }

   private:
    friend class HunkLines;
    iterator(const HunkLines* lines, size_t i);
    const HunkLines* lines_ = nullptr;
    size_t i_ = 0;
    int64_t oldNext_ = 0;  // the numbers line i_ takes on each side
    int64_t newNext_ = 0;
  };
  using const_iterator = iterator;
  using value_type = DiffLineView;
  using size_type = size_t;

  HunkLines() = default;
  // Built from owning records, as a test or a hand-made hunk writes them.
  HunkLines(std::initializer_list<DiffLine> lines)
      : HunkLines(std::span(lines.begin(), lines.size())) {}
  HunkLines(const std::vector<DiffLine>& lines) : HunkLines(std::span(lines)) {}
  explicit HunkLines(std::span<const DiffLine> lines);

  size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // The added ('+') and removed ('-') lines among them, counted as they are
  // added: a header counts a huge hunk without walking its lines.
  size_t Added() const { return added_; }
  size_t Removed() const { return removed_; }
  DiffLineView operator[](size_t i) const;
  // Line i's kind and text alone, without working out its numbers.
  uint8_t KindAt(size_t i) const { return kind(i); }
  std::string_view TextAt(size_t i) const {
    return std::string_view(bytes_).substr(start(i) + 1, ends_[i] - start(i) - 1);
  }
  DiffLineView front() const { return (*this)[0]; }
  DiffLineView back() const { return (*this)[size() - 1]; }
  iterator begin() const { return iterator(this, 0); }
  iterator end() const { return iterator(this, size()); }

  // Room for lines lines of textBytes bytes of text in all.
  void reserve(size_t lines, size_t textBytes);
  void Add(uint8_t kind, std::string_view text, int64_t oldNo, int64_t newNo);
  void push_back(const DiffLine& l) { Add(l.Kind, l.Text, l.OldNo, l.NewNo); }
  // Keeps the first n lines (n no more than size()).
  void resize(size_t n);
  void clear() { resize(0); }
  // The bytes held: the buffer, the index and the marks.
  size_t Bytes() const;

  friend bool operator==(const HunkLines& a, const HunkLines& b);

 private:
  using Numbers = std::array<int64_t, 2>;  // old, new
  DiffLineView at(size_t i, int64_t oldNo, int64_t newNo) const;
  size_t start(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  uint8_t kind(size_t i) const { return static_cast<uint8_t>(bytes_[start(i)]); }
  // The numbers line i takes on each side it belongs to.
  Numbers next(size_t i) const;
  void keepEveryNumber();
  // Counts a line of kind in (added) or out (cut off).
  void count(uint8_t kind, bool in);

  std::string bytes_;            // per line: its kind byte, then its text
  std::vector<uint32_t> ends_;   // the end of each line in bytes_
  std::vector<Numbers> marks_;   // the numbers of line k*kMarkStride
  std::vector<Numbers> every_;   // each line's numbers, when they do not follow
  Numbers next_{};               // what the next line added takes
  std::array<bool, 2> known_{};  // a line of that side was added
  bool keepsEvery_ = false;      // every_ holds the numbers
  uint32_t added_ = 0;           // lines of each kind: no more than bytes_ holds
  uint32_t removed_ = 0;
};

}  // namespace larkspire::model

/*
 * Appends, reads and cuts the lines of a hunk while storing as few line numbers as possible. Add
 * checks each line's numbers against next_; while they agree, reads work them out again from the
 * nearest mark, by index through next() or step by step in the iterator. The first line that
 * disagrees makes Add copy all numbers so far into every_, and reads use that from then on. Add
 * and resize must keep bytes_, ends_, marks_ and next_ in step.
 */
#include "model/hunk_lines.h"

#include <limits>
#include <stdexcept>

namespace larkspire::model {
namespace {

// Any kind but '+' counts as old and any but '-' as new, so context and unusual kinds take a
// number on both sides.
bool onOld(uint8_t kind) {
  return kind != '+';
}

bool onNew(uint8_t kind) {
  return kind != '-';
}

// Stays at the maximum, since signed overflow would be undefined.
int64_t after(int64_t n) {
  return n == std::numeric_limits<int64_t>::max() ? n : n + 1;
}

}  // namespace

HunkLines::iterator::iterator(const HunkLines* lines, size_t i) : lines_(lines), i_(i) {
  if (i < lines->size()) {
    Numbers n = lines->next(i);
    oldNext_ = n[0];
    newNext_ = n[1];
  }
}

HunkLines::iterator& HunkLines::iterator::operator++() {
  uint8_t k = lines_->kind(i_);
  if (onOld(k)) oldNext_ = after(oldNext_);
  if (onNew(k)) newNext_ = after(newNext_);
  ++i_;
  return *this;
}

HunkLines::HunkLines(std::span<const DiffLine> lines) {
  size_t bytes = 0;
  for (const DiffLine& l : lines) bytes += l.Text.size();
  reserve(lines.size(), bytes);
  for (const DiffLine& l : lines) push_back(l);
}

DiffLineView HunkLines::operator[](size_t i) const {
  if (keepsEvery_) return at(i, 0, 0);
  Numbers n = next(i);
  return at(i, n[0], n[1]);
}

DiffLineView HunkLines::at(size_t i, int64_t oldNo, int64_t newNo) const {
  size_t from = start(i);
  DiffLineView v;
  v.Kind = static_cast<uint8_t>(bytes_[from]);
  v.Text = std::string_view(bytes_).substr(from + 1, ends_[i] - from - 1);
  if (keepsEvery_) {
    v.OldNo = every_[i][0];
    v.NewNo = every_[i][1];
    return v;
  }
  v.OldNo = onOld(v.Kind) ? oldNo : 0;
  v.NewNo = onNew(v.Kind) ? newNo : 0;
  return v;
}

HunkLines::Numbers HunkLines::next(size_t i) const {
  if (i >= size()) return next_;
  size_t mark = i / kMarkStride;
  Numbers n = marks_[mark];
  for (size_t j = mark * kMarkStride; j < i; ++j) {
    uint8_t k = kind(j);
    if (onOld(k)) n[0] = after(n[0]);
    if (onNew(k)) n[1] = after(n[1]);
  }
  return n;
}

void HunkLines::reserve(size_t lines, size_t textBytes) {
  bytes_.reserve(lines + textBytes);
  ends_.reserve(lines);
  marks_.reserve((lines + kMarkStride - 1) / kMarkStride);
}

void HunkLines::Add(uint8_t kind, std::string_view text, int64_t oldNo, int64_t newNo) {
  // Offsets in ends_ are 32-bit. The check comes before any change, so a throw leaves the hunk as
  // it was.
  if (bytes_.size() + 1 + text.size() > std::numeric_limits<uint32_t>::max()) {
    throw std::length_error("a hunk's lines hold more than 4 GiB");
  }
  if (!keepsEvery_) {
    const std::array<bool, 2> side = {onOld(kind), onNew(kind)};
    const Numbers given = {oldNo, newNo};
    bool follows = true;
    for (size_t s = 0; s < 2; ++s) {
      if (!side[s]) {
        follows = follows && given[s] == 0;
      } else if (known_[s]) {
        follows = follows && given[s] == next_[s];
      }
    }
    if (follows) {
      // The first line of a side sets its numbers from the start.
      for (size_t s = 0; s < 2; ++s) {
        if (!side[s] || known_[s]) continue;
        known_[s] = true;
        next_[s] = given[s];
        // Marks made before this side appeared hold 0 for it, and later reads start from them.
        for (Numbers& m : marks_) m[s] = given[s];
      }
    } else {
      keepEveryNumber();
    }
  }
  // Must come before next_ advances, so that the mark holds this line's own numbers.
  if (ends_.size() % kMarkStride == 0) marks_.push_back(next_);
  bytes_.push_back(static_cast<char>(kind));
  bytes_.append(text);
  ends_.push_back(static_cast<uint32_t>(bytes_.size()));
  if (keepsEvery_) every_.push_back({oldNo, newNo});
  count(kind, true);
  if (onOld(kind)) next_[0] = after(next_[0]);
  if (onNew(kind)) next_[1] = after(next_[1]);
}

void HunkLines::count(uint8_t kind, bool in) {
  uint32_t* n = kind == '+' ? &added_ : kind == '-' ? &removed_ : nullptr;
  if (n) *n = in ? *n + 1 : *n - 1;
}

void HunkLines::keepEveryNumber() {
  every_.reserve(ends_.capacity());
  for (DiffLineView l : *this) every_.push_back({l.OldNo, l.NewNo});
  // Set last, because the walk above would otherwise read from the unfinished every_.
  keepsEvery_ = true;
}

void HunkLines::resize(size_t n) {
  if (n >= size()) return;
  // Counting out and next(n) both read the lines, so they run before the buffers are cut.
  for (size_t i = n; i < size(); ++i) count(kind(i), false);
  Numbers cut = next(n);
  bytes_.resize(start(n));
  ends_.resize(n);
  marks_.resize((n + kMarkStride - 1) / kMarkStride);
  if (keepsEvery_) every_.resize(n);
  next_ = cut;
  // A side with no line left may start from any number again.
  known_ = {};
  for (size_t i = 0; i < n; ++i) {
    known_[0] = known_[0] || onOld(kind(i));
    known_[1] = known_[1] || onNew(kind(i));
  }
}

size_t HunkLines::Bytes() const {
  return bytes_.capacity() + ends_.capacity() * sizeof(uint32_t) +
         (marks_.capacity() + every_.capacity()) * sizeof(Numbers);
}

bool operator==(const HunkLines& a, const HunkLines& b) {
  if (a.size() != b.size()) return false;
  auto i = a.begin();
  for (DiffLineView l : b) {
    if (*i != l) return false;
    ++i;
  }
  return true;
}

}  // namespace larkspire::model

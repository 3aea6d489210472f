#pragma once

// The word runs of a hunk's lines, worked out a line pair at a time as lines
// are drawn: a hunk of 400,000 lines pays for the pairs shown, not for every
// line. The pairing is AnnotateHunkWords's (each run of removed lines with the
// run of added lines directly after it, first with first), kept per block of
// changed lines.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/diff.h"
#include "model/hunk_lines.h"

namespace larkspire::model {

// Which line of a hunk each changed line is compared with.
class HunkPairing {
 public:
  static constexpr size_t npos = static_cast<size_t>(-1);

  HunkPairing() = default;
  explicit HunkPairing(const HunkLines& lines);
  // The line that line i is compared with; npos for a context line or a
  // changed line without a partner.
  size_t Partner(size_t i) const;

 private:
  struct Block {
    size_t removed;  // the first removed line
    size_t added;    // the first added line, right after the removed ones
    size_t pairs;    // the shorter side's count
  };
  std::vector<Block> blocks_;  // ascending, only blocks with pairs
};

// The runs of the lines asked for, by hunk key (any number that names a hunk
// among those asked of one cache) and line. A returned list stays valid
// until the next call or clear. Keeps the runs of at most kMaxLines lines,
// then starts again, and each hunk's pairing until clear.
class LineWordSpans {
 public:
  static constexpr size_t kMaxLines = 8192;

  // The runs of line `line` of the hunk `lines`; empty for a line without a
  // changed partner or past the hunk's end.
  const std::vector<WordSpan>& Of(uint64_t hunkKey, const HunkLines& lines, size_t line);
  void Clear();
  // Hunks whose pairing was worked out since the last clear.
  size_t Hunks() const { return pairings_.size(); }

 private:
  struct Key {
    uint64_t hunk;
    size_t line;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<uint64_t>()(k.hunk * 0x9E3779B97F4A7C15ull ^ k.line);
    }
  };
  std::unordered_map<uint64_t, HunkPairing> pairings_;
  std::unordered_map<Key, std::vector<WordSpan>, KeyHash> lines_;
};

}  // namespace larkspire::model

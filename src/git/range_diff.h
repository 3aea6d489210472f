#pragma once

// Comparing two commit ranges patch by patch with "git range-diff", and
// reading its pair lines.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One pair line.
struct RangeDiffEntry {
  std::string Status;    // "=", "!", "<" or ">"
  int64_t OldIndex = 0;  // 1-based; 0 when absent on that side
  int64_t NewIndex = 0;
  std::string OldHash;  // abbreviated as printed; empty when absent
  std::string NewHash;
  std::string Subject;
  std::string Raw;  // the line

  friend bool operator==(const RangeDiffEntry&, const RangeDiffEntry&) = default;
};

struct RangeDiff {
  std::string OldRange;  // "<base>..<tip>"
  std::string NewRange;
  std::vector<RangeDiffEntry> Entries;  // in output order
  std::string Raw;                      // the whole output

  friend bool operator==(const RangeDiff&, const RangeDiff&) = default;
};

// What ReadRangeDiff returns when this Git has no range-diff.
inline const base::Err ErrRangeDiffUnsupported = base::New("git range-diff is not supported");

// No error when revision is one plain revision: not empty, no white space
// (around or inside), not option-like, no "..".
base::Err ValidateRangeRev(std::string_view revision);

// Reads range-diff output; lines that are not pair lines stay only in Raw.
RangeDiff ParseRangeDiff(std::string_view oldRange, std::string_view newRange,
                         std::string_view out);

// A position of a pair line: "-" and anything not a number give 0.
int64_t rangeIndex(std::string_view text);

// Whether a failure of range-diff says Git lacks the command.
bool rangeDiffUnsupported(const base::Err& err);

// Compares oldBase..oldTip with newBase..newTip; an empty base starts its
// range at the root (the other tip's history left out). The revisions are checked,
// then resolved to the full names of their commits, and only those names
// reach range-diff.
base::Result<RangeDiff> ReadRangeDiff(const Runner& runner, const base::Context& ctx,
                                      std::string_view oldBase, std::string_view oldTip,
                                      std::string_view newBase, std::string_view newTip);

}  // namespace larkspire::git

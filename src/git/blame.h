#pragma once

// Blame of a file, in the work tree or at a revision, read from git's
// porcelain blame format into one record per line.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "git/blob.h"
#include "git/runner.h"

namespace larkspire::git {

// One line of a blamed file.
struct BlameLine {
  int64_t Line = 0;  // line number in the blamed version, from 1
  std::string Hash;  // the commit that last changed the line
  std::string Author;
  std::string Email;    // without the angle brackets
  base::Time Time;      // author time in UTC; the zero time when git gave none
  std::string Summary;  // subject line of the commit
  std::string Text;     // the content after the tab, a CR of a CR LF file kept

  friend bool operator==(const BlameLine&, const BlameLine&) = default;
};

// Blame keeps a record per line of the file, so it takes no file larger than
// a preview would show (checked before git runs) and stops with BlameTooLarge
// past this many lines rather than hold millions of records.
inline constexpr int64_t kBlameMaxBytes = kPreviewLimit;
inline constexpr size_t kBlameMaxLines = 250'000;
inline const base::Err BlameTooLarge = base::New("file too large to blame");

// How to blame.
struct BlameOptions {
  bool IgnoreWhitespace = false;
  // Pass over the commits listed in ".git-blame-ignore-revs" of the work tree.
  bool IgnoreRevs = false;
};

// Blame of the work-tree file path (relative to the runner's Dir).
base::Result<std::vector<BlameLine>> Blame(const Runner& runner, const base::Context& ctx,
                                           std::string_view path, const BlameOptions& opts);

// Blame of path as it is at revision.
base::Result<std::vector<BlameLine>> BlameRev(const Runner& runner, const base::Context& ctx,
                                              std::string_view revision, std::string_view path,
                                              const BlameOptions& opts);

// The lines of "git blame --porcelain" output. Never fails: lines it does not
// recognise are passed over.
std::vector<BlameLine> ParseBlame(std::string_view out);

// ParseBlame that fails with BlameTooLarge at a line beyond maxLines.
base::Result<std::vector<BlameLine>> ParseBlameUpTo(std::string_view out, size_t maxLines);

}  // namespace larkspire::git

#pragma once

// One file's unified diff as records: parsed from git's output, built for an
// untracked file, or asked of git for one path; and the files that differ
// between two revisions. The parser never fails: what it does not recognise
// it skips.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One line of a hunk. Its bytes in the file are Text, then a CR when CR is
// set, then a line feed unless NoNewline is set: every line keeps its own
// line end, so a file that mixes them is written back exactly.
struct DiffLine {
  char Kind = ' ';    // ' ' context, '+' added, '-' removed
  std::string Text;   // without the marker and without the CR of its line end
  int64_t OldNo = 0;  // 0 for an added line
  int64_t NewNo = 0;  // 0 for a removed line
  // The last line of its side, without a final line feed.
  bool NoNewline = false;
  // The line ends in CR LF; with NoNewline, the file ends in that CR.
  bool CR = false;

  friend bool operator==(const DiffLine&, const DiffLine&) = default;
};

struct Hunk {
  std::string Header;  // the whole "@@ … @@ context" line, CR removed
  int64_t OldStart = 0;
  int64_t OldLines = 0;
  int64_t NewStart = 0;
  int64_t NewLines = 0;
  std::vector<DiffLine> Lines;

  friend bool operator==(const Hunk&, const Hunk&) = default;
};

// One file's diff. A type change (a file turned into a symbolic link or
// back) is one Diff: OldMode and NewMode are the two types, and the hunks
// removing the old content come before the hunks adding the new one.
struct Diff {
  std::string Path;  // the path asked for; else the new path, or the old one
  std::string OldPath;
  std::string NewPath;
  std::string OldMode;     // octal text ("100644"); empty for an added file
  std::string NewMode;     // empty for a deleted file
  int64_t Similarity = 0;  // of a rename or copy, in percent
  bool Binary = false;     // no hunks then
  bool CRLF = false;       // some hunk line ends in CR LF (see DiffLine::CR)
  bool NewFile = false;
  bool DeletedFile = false;
  // Git writes it as the deletion of the old type and the addition of the
  // new one; it applies only as a whole file.
  bool TypeChange = false;
  bool Submodule = false;
  std::string OldOID;  // as git wrote it: abbreviated unless asked whole (DiffFile)
  std::string NewOID;
  std::vector<Hunk> Hunks;

  // Not binary, not a submodule and without hunks: a mode change, a pure
  // rename or an empty new file is empty too.
  bool Empty() const { return !Binary && !Submodule && Hunks.empty(); }

  // The added and the removed lines over all hunks.
  std::pair<int64_t, int64_t> ChangedLineCount() const;

  // Keeps at most maxLines hunk lines in all: the hunk in which the limit
  // falls keeps only its first lines (header and numbers unchanged), later
  // hunks are dropped. True when anything was cut.
  bool Truncate(int64_t maxLines);

  friend bool operator==(const Diff&, const Diff&) = default;
};

// How many hunk lines a diff shows unless the caller asks for all.
inline constexpr int64_t kDiffLineLimit = 5000;

// The request of DiffFile.
struct DiffOptions {
  bool Staged = false;   // the index against HEAD
  int64_t Context = -1;  // lines of context; negative means 3
  std::string Path;
  // Two revisions to compare, old first; used only when both are given.
  std::string OldRev;
  std::string NewRev;
  bool IgnoreWhitespace = false;

  friend bool operator==(const DiffOptions&, const DiffOptions&) = default;
};

// A file that differs between two revisions.
struct CompareFile {
  std::string Path;
  std::string Status;  // git's letter: "A", "D", "M", "T" …

  friend bool operator==(const CompareFile&, const CompareFile&) = default;
};

// The largest untracked file UntrackedDiff shows.
inline constexpr int64_t kUntrackedDiffMaxBytes = 2 * 1024 * 1024;

// Parses git's unified diff of one file. Git writes a type change as two
// sections for the path, which make one Diff; a section of another file is
// skipped.
Diff ParseDiff(std::string_view text);

// Reads a patch of many files as it arrives, in pieces of any size, and cuts
// it into one Diff per file: a section starts at every line that opens a
// file's diff ("diff --git ", or "diff --cc " and "diff --combined " of a
// combined diff) and is parsed as ParseDiff parses it; the two sections of a
// type change make one Diff. Text before the first section belongs to no
// file, so an empty patch yields none.
class PatchParser {
 public:
  // Each Diff goes to onDiff as soon as it is whole, in patch order, for the
  // callee to keep or move away; without onDiff Finish returns them.
  explicit PatchParser(std::function<void(Diff&)> onDiff = {});
  PatchParser(const PatchParser&) = delete;
  PatchParser& operator=(const PatchParser&) = delete;
  ~PatchParser();

  // Takes the next bytes of the patch.
  void Feed(std::string_view bytes);
  // Ends the patch: the diffs of everything fed, in patch order (none when
  // onDiff took them); the parser is spent.
  std::vector<Diff> Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The all-added diff of an untracked file at rel below the work-tree root;
// nothing when it cannot be shown as text (missing, a folder, a special file,
// over 2 MiB, unreadable, holding a NUL byte, only a line break). An empty
// file is a new file without hunks. A symbolic link shows its target as git
// would store it.
std::optional<Diff> UntrackedDiff(std::string_view root, std::string_view rel);

// The diff of one path: the work tree against the index, the index against
// HEAD, or two revisions, with whole object names. Path of the result is the
// path asked for. Named DiffFile because Diff names the record.
base::Result<Diff> DiffFile(const Runner& runner, const base::Context& ctx,
                            const DiffOptions& opts);

// The files that differ between two revisions, in git's order.
base::Result<std::vector<CompareFile>> CompareNameStatus(const Runner& runner,
                                                         const base::Context& ctx,
                                                         std::string_view oldRev,
                                                         std::string_view newRev);

// Parses the output of `git diff --name-status -z`.
std::vector<CompareFile> ParseNameStatus(std::string_view out);

// Git's quoting of paths, non-ASCII bytes left alone: a path holding a
// control byte, a double quote or a backslash is written in double quotes
// with C escapes (\t, \", \\, three octal digits for other control bytes);
// any other path is written unchanged.
std::string QuotePath(std::string_view path);

// Reads that form back. A value that is not quoted, or does not decode, is
// returned unchanged, quotes included.
std::string UnquotePath(std::string_view value);

}  // namespace larkspire::git

#pragma once

// File diffs, word diffs, image diffs and highlighted source runs.

#include <cstdint>
#include <string>
#include <vector>

#include "model/hunk_lines.h"

namespace larkspire::model {

// One hunk of a diff.
struct Hunk {
  std::string Header;  // the whole header line: both ranges and any section text
  int64_t OldStart = 0;
  int64_t OldLines = 0;
  int64_t NewStart = 0;
  int64_t NewLines = 0;
  HunkLines Lines;
};

// The diff of one file.
struct Diff {
  std::string Path;
  std::string OldPath;
  std::string NewPath;
  std::string OldMode;  // as the diff header gives it ("100644"); empty when it gives none
  std::string NewMode;
  bool Binary = false;  // Git reports a binary difference; there are no hunks
  bool CRLF = false;    // the file's lines end in CR LF
  bool NewFile = false;
  bool Truncated = false;  // the hunks were cut at the diff operation's line limit
  // The added and removed lines of the whole diff, counted before any cut;
  // the diff operation sets them, and they stand for the hunks when
  // Truncated.
  int64_t TotalAdded = 0;
  int64_t TotalRemoved = 0;
  bool Submodule = false;
  std::string OldOID;  // object ids from the diff header, whole for one file's diff
  std::string NewOID;
  // Digest of the exact diff shown, for working-tree and index diffs; sent
  // back by staging and discard requests so that a changed diff is refused.
  std::string Fingerprint;
  std::vector<Hunk> Hunks;

  // Nothing to show: a text diff without hunks. A binary or submodule
  // difference has no hunks yet is not empty.
  bool Empty() const { return !Binary && !Submodule && Hunks.empty(); }
};

// One run of a word diff.
struct WordSpan {
  std::string Text;
  bool Changed = false;  // the run belongs to the difference
};

// What a screen asks of the diff operation and of the image diff.
struct DiffRequest {
  std::string RepoID;
  std::string Path;
  bool Staged = false;  // index against HEAD instead of work tree against index
  int64_t Context = 0;  // context lines; negative means the diffContext setting
  std::string OldRev;   // revisions to compare instead of index and work tree
  std::string NewRev;
  bool NoTruncate = false;  // return every hunk instead of cutting at the line limit
  bool IgnoreWhitespace = false;
};

// The two sides of an image file.
struct ImageDiff {
  std::string Path;
  std::string Old;  // HEAD version when staged, else the index version
  std::string New;  // index version when staged, else the file on disk
  // A side that does not exist; the reader sets both before reading and
  // clears each side it finds.
  bool OldMissing = false;
  bool NewMissing = false;
  bool TooLarge = false;  // a side exceeds 8 MiB and was not loaded
};

// The class of a highlighted run, as the screens colour it.
enum class SyntaxKind : uint8_t {
  Plain = 0,
  Keyword = 1,
  String = 2,  // string literal
  Comment = 3,
  Number = 4,    // number literal
  Class = 5,     // class or built-in name
  Function = 6,  // attribute, tag or function name
  Operator = 7,  // operator or punctuation
};

// One highlighted run of a source line.
struct SyntaxSpan {
  std::string Text;
  SyntaxKind Kind = SyntaxKind::Plain;
};

}  // namespace larkspire::model

#pragma once

// The rows of the diff lists: the diff viewer's unified rows kept in the
// window's state (naming their lines in the loaded diff), the unified rows
// with their own text that the comparison lists, and the side-by-side rows
// built when the split layout draws. Plain data and functions, no Qt.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/diff.h"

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

// One row of the working tree's unified list: a hunk header or one of its
// lines. It holds no text: what it shows is read in place from the loaded
// diff, so a 400,000-line diff costs its rows 12 bytes each.
struct diffRowRef {
  int Index = 0;       // the hunk's index in Diff.Hunks
  int LineIndex = -1;  // the line's index in its hunk; -1 on a header row
  uint8_t Kind = 0;    // the line's kind ('+', '-', ' '); 0 on a header row

  bool header() const { return LineIndex < 0; }
  friend bool operator==(const diffRowRef&, const diffRowRef&) = default;
};

// What a row names in the diff it was built from; an empty hunk or line
// when the diff no longer holds it.
const model::Hunk& diffRowHunk(const model::Diff& diff, const diffRowRef& row);
model::DiffLineView diffRowLine(const model::Diff& diff, const diffRowRef& row);
// The header's text on a header row, else the line's.
std::string_view diffRowText(const model::Diff& diff, const diffRowRef& row);

// The word spans of a loaded diff's lines, worked out per hunk the first
// time one of its lines asks and kept until clear: a diff of 400,000 lines
// pays only for the hunks drawn or copied.
class hunkWordSpans {
 public:
  // The spans of a line row; empty for a header or a line without a
  // changed partner.
  const std::vector<model::WordSpan>& of(const model::Diff& diff, const diffRowRef& row);
  void clear() { hunks_.clear(); }
  // Hunks worked out since the last clear.
  size_t hunks() const { return hunks_.size(); }

 private:
  std::unordered_map<int, std::vector<std::vector<model::WordSpan>>> hunks_;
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
// unless it is collapsed.
std::vector<diffRowRef> buildDiffRowRefs(const hunkCollapseMap* collapsed, const model::Diff& diff);
std::vector<splitRow> buildSplitRows(const hunkCollapseMap* collapsed, const model::Diff& diff);

}  // namespace larkspire::views

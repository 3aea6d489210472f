#include "views/framework/diff_rows.h"

#include "model/word_diff.h"

namespace larkspire::views {
namespace {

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

std::vector<diffRowRef> buildDiffRowRefs(const hunkCollapseMap* collapsed,
                                         const model::Diff& diff) {
  std::vector<diffRowRef> rows;
  size_t lines = 0;
  for (const model::Hunk& h : diff.Hunks) lines += 1 + h.Lines.size();
  rows.reserve(lines);
  for (size_t i = 0; i < diff.Hunks.size(); ++i) {
    const int index = static_cast<int>(i);
    rows.push_back(diffRowRef{index, -1, 0});
    if (collapsedAt(collapsed, index)) continue;
    const model::HunkLines& hunkLines = diff.Hunks[i].Lines;
    for (size_t j = 0; j < hunkLines.size(); ++j) {
      rows.push_back(diffRowRef{index, static_cast<int>(j), hunkLines.KindAt(j)});
    }
  }
  return rows;
}

const model::Hunk& diffRowHunk(const model::Diff& diff, const diffRowRef& row) {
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
  if (row.header()) return none;
  auto it = hunks_.find(row.Index);
  if (it == hunks_.end()) {
    it = hunks_.emplace(row.Index, annotateDiffLines(diffRowHunk(diff, row).Lines)).first;
  }
  const auto line = static_cast<size_t>(row.LineIndex);
  return line < it->second.size() ? it->second[line] : none;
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
    words.resize(hunk.Lines.size());
    std::vector<Pending> removed, added;
    auto flush = [&] {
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
        flush();
        splitRow row;
        row.Index = index;
        row.Left = row.Right = line.Owned();
        rows.push_back(std::move(row));
      }
    }
    flush();
  }
  return rows;
}

}  // namespace larkspire::views

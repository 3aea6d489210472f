/*
 * Runs gather in the last open list, merged by kind, and a line keeps its list only when the texts
 * spell it out exactly.
 */
#include "highlight/line_spans.h"

namespace larkspire::highlight {

namespace {

bool rebuilds(const std::vector<model::SyntaxSpan>& spans, std::string_view line) {
  for (const auto& s : spans) {
    if (!line.starts_with(s.Text)) return false;
    line.remove_prefix(s.Text.size());
  }
  return line.empty();
}

}  // namespace

void LineSpans::Add(model::SyntaxKind kind, std::string_view text) {
  if (text.empty()) return;
  auto& line = lines_.back();
  if (!line.empty() && line.back().Kind == kind) {
    line.back().Text += text;
  } else {
    line.push_back({std::string(text), kind});
  }
}

SpanLines LineSpans::Finish(std::span<const std::string> lines) && {
  // Three lines each followed by EndLine leave four lists, so the spare one is cut; lines never
  // reached get an empty list.
  lines_.resize(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!rebuilds(lines_[i], lines[i])) lines_[i].clear();
  }
  return std::move(lines_);
}

}  // namespace larkspire::highlight

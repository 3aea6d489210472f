#pragma once

// Collects the lexer's runs into one span list per source line.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/diff.h"

namespace larkspire::highlight {

using SpanLines = std::vector<std::vector<model::SyntaxSpan>>;

class LineSpans {
 public:
  // Appends a run to the current line; joins the line's last span when it
  // has the same kind. An empty run adds nothing.
  void Add(model::SyntaxKind kind, std::string_view text);

  // Moves on to the next line.
  void EndLine() { lines_.emplace_back(); }

  // The span lists of the given lines, one per line. A line whose spans do
  // not put it back together exactly gets none and is shown plain; runs past
  // the last line are dropped.
  SpanLines Finish(std::span<const std::string> lines) &&;

 private:
  SpanLines lines_{1};
};

}  // namespace larkspire::highlight

/*
 * Feeds runs by hand, as a lexer would, and compares the finished lists. The first test covers
 * merging within a line, the second the lines that come back empty.
 */
#include "highlight/line_spans.h"

#include <gtest/gtest.h>

#include <utility>

namespace larkspire::highlight {
namespace {

using Kind = model::SyntaxKind;
using TextKind = std::pair<std::string, int>;  // text, kind

// Pairs of text and int compare with == and print readably when a test fails.
std::vector<std::vector<TextKind>> runs(const SpanLines& lines) {
  std::vector<std::vector<TextKind>> out;
  for (const auto& spans : lines) {
    auto& line = out.emplace_back();
    for (const auto& s : spans) line.emplace_back(s.Text, static_cast<int>(s.Kind));
  }
  return out;
}

TEST(LineSpans, MergesNeighboursOfOneKindWithinALine) {
  LineSpans spans;
  spans.Add(Kind::Keyword, "if");
  spans.Add(Kind::Plain, " ");
  spans.Add(Kind::Plain, "");
  spans.Add(Kind::Plain, "x");
  spans.Add(Kind::Operator, ")");
  spans.EndLine();
  spans.Add(Kind::Operator, "{");  // same kind as the line above ends with
  spans.EndLine();
  spans.Add(Kind::Plain, "past the last line");
  const std::vector<std::string> lines = {"if x)", "{"};
  // The blank and the x join across the empty run between them; the list opened by the last
  // EndLine is cut off.
  std::vector<std::vector<TextKind>> want = {{{"if", 1}, {" x", 0}, {")", 7}}, {{"{", 7}}};
  EXPECT_EQ(runs(std::move(spans).Finish(lines)), want);
}

TEST(LineSpans, LineThatDoesNotRebuildIsLeftPlain) {
  LineSpans spans;
  spans.Add(Kind::Keyword, "int");
  spans.EndLine();
  spans.Add(Kind::Comment, "// lost a char");  // the line reads "// lost a char!"
  spans.EndLine();
  spans.Add(Kind::Keyword, "return");
  spans.Add(Kind::Plain, " 0;");
  spans.Add(Kind::Plain, " extra");  // more than the line holds
  spans.EndLine();
  spans.Add(Kind::String, "\"x\"");

  const std::vector<std::string> lines = {"int", "// lost a char!", "return 0;", "\"y\"",
                                          "never reached"};
  // On the third line the two plain runs merge into " 0; extra", which is longer than what follows
  // "return", so the prefix test fails. The fifth line got no runs.
  std::vector<std::vector<TextKind>> want = {{{"int", 1}}, {}, {}, {}, {}};
  EXPECT_EQ(runs(std::move(spans).Finish(lines)), want);
}

}  // namespace
}  // namespace larkspire::highlight

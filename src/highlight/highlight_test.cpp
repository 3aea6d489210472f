/*
 * Checks that highlighting chooses a lexer by file name, splits lines into the expected spans, and
 * answers with an empty result when it cannot work. The Language and LineTokens tests go through
 * the public functions, which share one process-wide Lexers instance; the Lexers test builds its
 * own instances on temporary data folders, so broken data cannot affect the shared one. Results
 * are compared as text and kind pairs through runs(), or glued together with joined() to show that
 * no byte was lost or changed.
 */
#include "highlight/highlight.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "base/file.h"
#include "highlight/lexers.h"
#include "testing/temp_repo.h"

namespace larkspire::highlight {
namespace {

using Kind = model::SyntaxKind;
using TextKind = std::pair<std::string, int>;  // text, kind

// Reduces spans to plain pairs, with the kind as an int, so they compare directly with the values
// that span() builds for the expected side.
std::vector<TextKind> runs(const std::vector<model::SyntaxSpan>& spans) {
  std::vector<TextKind> out;
  for (const auto& s : spans) out.emplace_back(s.Text, static_cast<int>(s.Kind));
  return out;
}

TextKind span(std::string text, Kind kind) {
  return {std::move(text), static_cast<int>(kind)};
}

std::string joined(const std::vector<model::SyntaxSpan>& spans) {
  std::string out;
  for (const auto& s : spans) out += s.Text;
  return out;
}

TEST(Language, ChoosesTheLexerByFileName) {
  // The lexer depends on the last path component: the dot in "src.d" must not pass for an
  // extension. Case is ignored in "SHOUT.CPP", and a name ending in a dot or made of a leading dot
  // and a word finds no lexer.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"main.cpp", "cpp"},
      {"include/larkspire/model.h", "cpp"},
      {"SHOUT.CPP", "cpp"},
      {"server.go", "go"},
      {"tool.py", "python"},
      {"package.json", "json"},
      {"Makefile", "makefile"},
      {"build/src.d/Makefile", "makefile"},
      {"install.sh", "sh"},
      // Unknown names and plain text: no lexer.
      {"notes.txt", ""},
      {"README", ""},
      {"archive.unknownext", ""},
      {"trailing.", ""},
      {".bashrc", ""},
      {"", ""},
  };
  for (const auto& [name, language] : cases) {
    EXPECT_EQ(Language(name), language) << name;
  }
}

TEST(LineTokens, GivesNothingWithoutALexerOrLines) {
  const std::vector<std::string> text = {"int x = 1;"};
  for (const char* path : {"notes.txt", "README", "data.unknownext"}) {
    Highlighted h = LineTokens(nullptr, path, text);
    EXPECT_EQ(h.Language, "") << path;
    EXPECT_TRUE(h.Lines.empty()) << path;
  }
  // Without lines even a known file name gives an empty Language, so callers cannot take
  // LineTokens' Language as the answer to which lexer fits the file.
  Highlighted none = LineTokens(nullptr, "main.cpp", {});
  EXPECT_EQ(none.Language, "");
  EXPECT_TRUE(none.Lines.empty());
}

TEST(LineTokens, EndedContextGivesNothing) {
  const std::vector<std::string> text = {"int x = 1;"};
  auto [cancelled, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  // A deadline of now has already been reached when LineTokens looks at it. stop() is called only
  // after the loop, so this context ends by its deadline and not by cancellation.
  auto [expired, stop] = base::WithDeadline(base::Context::Background(), base::Clock::now());
  for (const auto* ctx : {&cancelled, &expired}) {
    Highlighted h = LineTokens(ctx, "main.cpp", text);
    EXPECT_EQ(h.Language, "");
    EXPECT_TRUE(h.Lines.empty());
  }
  stop();

  base::Context background = base::Context::Background();
  // The same text under a live context is highlighted, which shows that the empty results above
  // come from the ended contexts.
  EXPECT_EQ(LineTokens(&background, "main.cpp", text).Language, "cpp");
}

TEST(LineTokens, MultiLineConstructsColourEveryLine) {
  struct Case {
    std::string path;
    std::vector<std::string> lines;
    std::vector<std::vector<TextKind>> want;
  };
  const std::vector<Case> cases = {
      {"a.cpp",
       {"/* one", "   two", "three */", "int y;"},
       {{span("/* one", Kind::Comment)},
        {span("   two", Kind::Comment)},
        {span("three */", Kind::Comment)},
        {span("int", Kind::Keyword), span(" y", Kind::Plain), span(";", Kind::Operator)}}},
      // An empty line inside the comment has no spans; its neighbours keep theirs.
      {"a.cpp",
       {"/* one", "", "three */"},
       {{span("/* one", Kind::Comment)}, {}, {span("three */", Kind::Comment)}}},
      {"a.go",
       {"s := `raw", "text`"},
       {{span("s ", Kind::Plain), span(":=", Kind::Operator), span(" ", Kind::Plain),
         span("`raw", Kind::String)},
        {span("text`", Kind::String)}}},
  };
  for (const auto& c : cases) {
    Highlighted h = LineTokens(nullptr, c.path, c.lines);
    // Checked fatally because the loop indexes h.Lines by the expected size.
    ASSERT_EQ(h.Lines.size(), c.want.size()) << c.lines[0];
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(runs(h.Lines[i]), c.want[i]) << c.path << " line " << i;
    }
  }
}

TEST(LineTokens, MapsElementsToKindsAndMergesNeighbours) {
  struct Case {
    std::string path;
    std::string line;
    std::vector<TextKind> want;
  };
  // Neighbours merge when their kinds are equal, so "({});" is one span of five characters. Blanks
  // take the kind the lexer gives them: in the JSON case the blank before "v" belongs to the
  // string, the one after the comma is plain, and the one after the second colon is part of the
  // operator.
  const std::vector<Case> cases = {
      // Keyword, blank, keyword: three spans, not one.
      {"a.cpp",
       "const static",
       {span("const", Kind::Keyword), span(" ", Kind::Plain), span("static", Kind::Keyword)}},
      // Punctuation and braces side by side form one operator span.
      {"a.cpp", "f({});", {span("f", Kind::Function), span("({});", Kind::Operator)}},
      {"a.cpp",
       "class Foo {",
       {span("class", Kind::Keyword), span(" ", Kind::Plain), span("Foo", Kind::Class),
        span(" ", Kind::Plain), span("{", Kind::Operator)}},
      {"a.cpp",
       "x = 0x1F; // note",
       {span("x ", Kind::Plain), span("=", Kind::Operator), span(" ", Kind::Plain),
        span("0x1F", Kind::Number), span(";", Kind::Operator), span(" ", Kind::Plain),
        span("// note", Kind::Comment)}},
      // An escape inside a string stays part of the string.
      {"a.cpp", R"("a\nb")", {span(R"("a\nb")", Kind::String)}},
      {"a.py",
       "def f(x):",
       {span("def", Kind::Keyword), span(" ", Kind::Plain), span("f", Kind::Function),
        span("(", Kind::Operator), span("x", Kind::Plain), span("):", Kind::Operator)}},
      {"a.json",
       R"({"k": "v", "n": true})",
       {span("{", Kind::Operator), span(R"("k")", Kind::Function), span(":", Kind::Operator),
        span(R"( "v")", Kind::String), span(",", Kind::Operator), span(" ", Kind::Plain),
        span(R"("n")", Kind::Function), span(": ", Kind::Operator), span("true", Kind::Keyword),
        span("}", Kind::Operator)}},
      {"Makefile", "# built", {span("# built", Kind::Comment)}},
  };
  for (const auto& c : cases) {
    Highlighted h = LineTokens(nullptr, c.path, std::vector<std::string>{c.line});
    ASSERT_EQ(h.Lines.size(), 1u) << c.line;
    EXPECT_EQ(runs(h.Lines[0]), c.want) << c.path << ": " << c.line;
  }
}

TEST(LineTokens, EveryLineRebuildsExactly) {
  // The texts hold what a lexer could lose: tabs, trailing blanks, a carriage return, multi-byte
  // characters, bytes that are not valid UTF-8, and "a\nb", a single line with a newline inside
  // that must still count as one.
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"main.cpp",
       {"#include <vector>", "\tint  x = 1;   ", "",
        "  std::string s = \"h\xc3\xa9llo w\xc3\xb6rld\";  // 注释",
        "char c = '\xff'; \xc3\x28 \x80\x80", "return x;\r", "a\nb", "}  "}},
      {"tool.py", {"def f():", "\t'''doc", "   more'''", "", "\treturn \"\xe2\x82\xac\"  "}},
      {"server.go", {"package main", "", "func main() {\t}", "// \xfe\xff"}},
      {"data.json", {"{", "  \"k\u00e9y\": [1, 2.5e3, null],\t", "}"}},
      {"install.sh", {"#!/bin/sh", "echo \"$HOME\" | tr a b  ", ""}},
  };
  for (const auto& [path, lines] : files) {
    Highlighted h = LineTokens(nullptr, path, lines);
    EXPECT_NE(h.Language, "") << path;
    ASSERT_EQ(h.Lines.size(), lines.size()) << path;
    for (size_t i = 0; i < lines.size(); ++i) {
      // A line that could not be rebuilt would come back without spans and join to an empty
      // string, so this also demands that each non-empty line here really has spans.
      EXPECT_EQ(joined(h.Lines[i]), lines[i]) << path << " line " << i;
    }
  }
}

TEST(LineTokens, CallsFromManyThreadsAgree) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
      {"a.cpp", {"/* a", "b */ int x = 1;"}},
      {"a.py", {"x = '''a", "b'''"}},
      {"a.go", {"func f() {}", "// c"}},
      {"Makefile", {"all:", "\t$(CC) -o $@"}},
  };
  std::vector<Highlighted> want;
  // The expected results are made on this one thread first, so the threads are compared with calls
  // that had no competition.
  for (const auto& [path, lines] : files) want.push_back(LineTokens(nullptr, path, lines));

  // Sized before the threads start, so the references they hold stay valid, and each thread
  // appends to its own vector without a lock.
  std::vector<std::vector<Highlighted>> got(8);
  {
    // The block ends the life of the jthreads, whose destructors join them; got may be read only
    // after that.
    std::vector<std::jthread> threads;
    for (auto& out : got) {
      threads.emplace_back([&files, &out] {
        for (int round = 0; round < 10; ++round) {
          for (const auto& [path, lines] : files) out.push_back(LineTokens(nullptr, path, lines));
        }
      });
    }
  }
  for (const auto& out : got) {
    ASSERT_EQ(out.size(), 10 * files.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // Each round appends the files in order, so the remainder finds the file: with four files,
      // index 13 is the second file of the fourth round.
      const Highlighted& w = want[i % files.size()];
      EXPECT_EQ(out[i].Language, w.Language);
      ASSERT_EQ(out[i].Lines.size(), w.Lines.size());
      for (size_t l = 0; l < w.Lines.size(); ++l)
        EXPECT_EQ(runs(out[i].Lines[l]), runs(w.Lines[l]));
    }
  }
}

// What the library throws (a missing lang.map, a broken language file)
// never escapes: the result is nothing, and other lexers go on working.
TEST(Lexers, LibraryFailuresGiveNothing) {
  testing::TempDir dir;
  const std::vector<std::string> text = {"int x;"};

  // Constructing Lexers on a folder that does not exist must not throw; the failure shows only as
  // empty answers.
  Lexers missing(dir.Join("absent"));
  EXPECT_EQ(missing.Language("main.cpp"), "");
  EXPECT_TRUE(missing.Highlight("main.cpp", text).Lines.empty());

  // The map is valid and only the language file is broken, by an unclosed group in its expression.
  // The name can thus still be looked up as "cpp", while highlighting, which needs the definition,
  // gives nothing and an empty Language.
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("lang.map"), "cpp = cpp.lang\n", 0644));
  ASSERT_FALSE(base::WriteFileAtomic(dir.Join("cpp.lang"), "keyword = \"(unclosed\n", 0644));
  Lexers broken(dir.Path());
  EXPECT_EQ(broken.Language("main.cpp"), "cpp");
  Highlighted h = broken.Highlight("main.cpp", text);
  EXPECT_EQ(h.Language, "");
  EXPECT_TRUE(h.Lines.empty());

  EXPECT_EQ(LineTokens(nullptr, "main.cpp", text).Language, "cpp");
}

}  // namespace
}  // namespace larkspire::highlight

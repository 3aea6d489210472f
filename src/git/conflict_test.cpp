/*
 * Runs the conflict functions that work on text alone, with literal file contents and no
 * repository. Parsing comes first, because the later tests take a block's id from
 * ParseConflictBlocks and hand it back to ApplyConflictChoices or ApplyConflictResult with the
 * same file text. Results are compared byte for byte, so line ends and a missing final newline
 * count. The last test feeds ParseUnmerged literal records in the form of "ls-files -u -z" output.
 */
#include "git/conflict.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/matchers.h"

namespace larkspire::git {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using Lines = std::vector<std::string>;

// One file holding a single block, and what each field of that block must be. The cases fill it by
// position, so the order of the fields matters: ours, base, theirs, both for the lines and for the
// labels.
struct ParseCase {
  std::string name;
  std::string file;
  int64_t startLine;
  Lines ours, base, theirs;
  std::string oursLabel, baseLabel, theirsLabel;
  // Kept apart from baseLabel, because a bare "|||||||" opens a base section with an empty label.
  bool hasBase;
  // Counts the marker lines too: the merge style case has three markers and two content lines,
  // which makes 5. rebuild skips this many lines when it replaces a block, so a wrong count would
  // eat or leave lines of the file.
  size_t rawLines;
};

TEST(ConflictParse, OneBlockPerShape) {
  const std::vector<ParseCase> cases = {
      {"merge style",
       "x\ny\n<<<<<<< HEAD\na\n=======\nb\n>>>>>>> topic\nz\n",
       3,
       {"a"},
       {},
       {"b"},
       "HEAD",
       "",
       "topic",
       false,
       5},
      {"crlf keeps CR in lines, not labels",
       "<<<<<<< HEAD\r\na\r\n=======\r\nb\r\n>>>>>>> topic\r\n",
       1,
       {"a\r"},
       {},
       {"b\r"},
       "HEAD",
       "",
       "topic",
       false,
       5},
      {"diff3 base",
       "<<<<<<< ours\na\n||||||| base\no\no2\n=======\nb\n>>>>>>> theirs",
       1,
       {"a"},
       {"o", "o2"},
       {"b"},
       "ours",
       "base",
       "theirs",
       true,
       8},
      {"base marker without label",
       "<<<<<<< ours\na\n|||||||\no\n=======\nb\n>>>>>>> theirs\n",
       1,
       {"a"},
       {"o"},
       {"b"},
       "ours",
       "",
       "theirs",
       true,
       7},
      // A start or end marker is told by its first seven bytes; a longer run
      // of '=' is content, not the separator.
      {"long markers",
       "<<<<<<<< ours\na\n========\n=======\nb\n>>>>>>>>  theirs  \n",
       1,
       {"a", "========"},
       {},
       {"b"},
       "< ours",
       "",
       ">  theirs",
       false,
       6},
      // In the ours part a start or end marker is content; in the theirs
      // part a start marker or a separator is.
      {"nested-looking markers",
       "<<<<<<< ours\n<<<<<<< inner\n>>>>>>> inner\n=======\n=======\n<<<<<<< x\n>>>>>>> theirs\n",
       1,
       {"<<<<<<< inner", ">>>>>>> inner"},
       {},
       {"=======", "<<<<<<< x"},
       "ours",
       "",
       "theirs",
       false,
       7},
      {"empty sides", "<<<<<<<\n=======\n>>>>>>>", 1, {}, {}, {}, "", "", "", false, 3},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_OK_AND_ASSIGN(auto blocks, ParseConflictBlocks(c.file));
    ASSERT_EQ(blocks.size(), 1u);
    const ConflictBlock& b = blocks.front();
    EXPECT_EQ(b.StartLine, c.startLine);
    EXPECT_EQ(b.Ours, c.ours);
    EXPECT_EQ(b.Base, c.base);
    EXPECT_EQ(b.Theirs, c.theirs);
    EXPECT_EQ(b.OursLabel, c.oursLabel);
    EXPECT_EQ(b.BaseLabel, c.baseLabel);
    EXPECT_EQ(b.TheirsLabel, c.theirsLabel);
    EXPECT_EQ(b.HasBase, c.hasBase);
    EXPECT_EQ(b.Raw.size(), c.rawLines);
    // Eight digest bytes at two hexadecimal digits each.
    ASSERT_EQ(b.ID.size(), 16u);
    EXPECT_EQ(b.ID.find_first_not_of("0123456789abcdef"), std::string::npos);
  }
}

// Lines that look like a separator inside a side are kept as its content;
// only seven '=' alone or followed by white space separate.
TEST(ConflictParse, OnlyGitsSeparatorSeparates) {
  // The last entry is ten '=' before a CR: a CR ends a separator only when it comes right after
  // the seventh '='.
  const std::vector<std::string> content = {
      "========", "=========", "========= title", "=======x", "=======#", "==========\r",
  };
  for (const std::string& line : content) {
    SCOPED_TRACE(line);
    // In ours, in the base section and in theirs.
    const std::string file = "<<<<<<< ours\nA\n" + line + "\n||||||| base\n" + line +
                             "\n=======\n" + line + "\n>>>>>>> theirs\n";
    // Each of the three sections has its own loop in the parser, so the line is tried in all of
    // them. The "A" before it shows that the ours part goes on past the line instead of ending
    // there.
    ASSERT_OK_AND_ASSIGN(auto blocks, ParseConflictBlocks(file));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Ours, (Lines{"A", line}));
    EXPECT_EQ(blocks[0].Base, (Lines{line}));
    EXPECT_EQ(blocks[0].Theirs, (Lines{line}));
  }
  // The eighth byte decides: a blank, a tab or a CR may follow the seven '=', and text after that
  // does not matter.
  const std::vector<std::string> separators = {"=======", "======= ", "=======\r", "======= after",
                                               "=======\tafter"};
  for (const std::string& line : separators) {
    SCOPED_TRACE(line);
    ASSERT_OK_AND_ASSIGN(auto blocks,
                         ParseConflictBlocks("<<<<<<< o\na\n" + line + "\nb\n>>>>>>> t\n"));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].Ours, (Lines{"a"}));
    EXPECT_EQ(blocks[0].Theirs, (Lines{"b"}));
  }
  // A heading underline is no separator, so a block without one is cut short.
  auto cut = ParseConflictBlocks("<<<<<<< o\nTitle\n=========\n>>>>>>> t\n");
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().what(), "unterminated conflict block at line 1");
}

TEST(ConflictParse, IdsFollowTheBlockBytesOnly) {
  const std::string block = "<<<<<<< a\nx\n=======\ny\n>>>>>>> b";
  auto twice = ParseConflictBlocks("top\n" + block + "\nmid\n" + block + "\n");
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->size(), 2u);
  EXPECT_EQ((*twice)[0].ID, (*twice)[1].ID);
  EXPECT_EQ((*twice)[1].StartLine, 8);

  auto moved = ParseConflictBlocks("other\nlines\n" + block);
  auto relabelled = ParseConflictBlocks("<<<<<<< a\nx\n=======\ny\n>>>>>>> c");
  ASSERT_TRUE(moved && relabelled);
  EXPECT_EQ(moved->front().ID, (*twice)[0].ID);
  // Marker lines are hashed with the rest, so another label alone gives another id.
  EXPECT_NE(relabelled->front().ID, (*twice)[0].ID);
}

TEST(ConflictParse, UnterminatedBlocksNameTheirStartLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\n<<<<<<< HEAD\nx\n", "unterminated conflict block at line 2"},
      {"<<<<<<< HEAD\nx\n=======\ny\n", "unterminated conflict block at line 1"},
      {"<<<<<<< HEAD\nx\n||||||| base\no\n>>>>>>> t\n", "unterminated conflict block at line 1"},
      {"ok\n<<<<<<< a\n=======\n>>>>>>> b\n\n<<<<<<< c\n=======\n",
       "unterminated conflict block at line 6"},
  };
  for (const auto& [file, want] : cases) {
    SCOPED_TRACE(file);
    auto blocks = ParseConflictBlocks(file);
    ASSERT_FALSE(blocks);
    EXPECT_EQ(blocks.error().what(), want);
  }
  // Stray markers outside a block belong to none.
  auto stray = ParseConflictBlocks("=======\n>>>>>>> x\n|||||||\n");
  ASSERT_TRUE(stray);
  EXPECT_TRUE(stray->empty());
}

TEST(ConflictChoices, ReplaceNamedBlocksOnly) {
  // One line ends with CRLF and the others with LF: a chosen side must come out with its own
  // bytes, the CR included.
  const std::string b1 = "<<<<<<< o\na\r\n||||||| base\nbase\n=======\nb\n>>>>>>> t";
  const std::string b2 = "<<<<<<< o\nc\n=======\nd\n>>>>>>> t";
  const std::string file = "head\n" + b1 + "\nmid\n" + b2;  // no final newline
  auto blocks = ParseConflictBlocks(file);
  ASSERT_TRUE(blocks);
  const std::string id1 = (*blocks)[0].ID, id2 = (*blocks)[1].ID;

  // The two choices and the expected file. An empty second choice leaves b2 out of the map, so its
  // block must stay as it is, markers included.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"ours", "", "head\na\r\nmid\n" + b2},
      {"theirs", "ours", "head\nb\nmid\nc"},
      {"both", "theirs", "head\na\r\nb\nmid\nd"},
      {"base", "both", "head\nbase\nmid\nc\nd"},
  };
  for (const auto& [c1, c2, want] : cases) {
    SCOPED_TRACE(c1 + "/" + c2);
    std::map<std::string, std::string> choices{{id1, c1}};
    if (!c2.empty()) choices[id2] = c2;
    EXPECT_THAT(ApplyConflictChoices(file, choices), IsOkAndHolds(want));
  }

  // Both blocks have the same bytes and so the same id: one entry in the map resolves the two of
  // them.
  auto same = ApplyConflictChoices(b2 + "\n" + b2 + "\n", {{id2, "theirs"}});
  ASSERT_TRUE(same);
  EXPECT_EQ(*same, "d\nd\n");
}

TEST(ConflictChoices, RefuseBeforeWriting) {
  const std::string file = "<<<<<<< o\na\n=======\nb\n>>>>>>> t\n";
  const std::string id = ParseConflictBlocks(file)->front().ID;
  // Choice words are compared exactly, so another letter case or a leading blank makes an unknown
  // word. The base case uses a known word and fails only because this block has no base marker.
  const std::vector<std::pair<std::map<std::string, std::string>, std::string>> cases = {
      {{{"0123456789abcdef", "ours"}}, "conflict block 0123456789abcdef is no longer present"},
      {{{id, "base"}}, "conflict block " + id + " has no base section"},
      {{{id, "Ours"}}, "unknown conflict choice \"Ours\""},
      {{{id, " ours"}}, "unknown conflict choice \" ours\""},
  };
  for (const auto& [choices, want] : cases) {
    SCOPED_TRACE(want);
    auto out = ApplyConflictChoices(file, choices);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().what(), want);
  }
}

TEST(ConflictResult, ReplacesTheFirstBlockOfTheId) {
  const std::string b = "<<<<<<< o\na\n=======\nb\n>>>>>>> t";
  // Two identical blocks share the id, and the second must still be there after the replacement.
  const std::string file = "x\n" + b + "\n" + b + "\n";
  const std::string id = ParseConflictBlocks(file)->front().ID;

  // The file has LF line ends, so the CR in the first text is kept as given. An empty text is
  // still one empty line, which gives "x\n\n". Of the lines made of '=', only one that is exactly
  // seven of them once trimmed is refused; a longer run, or seven with text after them, goes in.
  const std::vector<std::tuple<std::string, std::string>> accepted = {
      {"merged\r\ntext", "x\nmerged\r\ntext\n" + b + "\n"},
      {"", "x\n\n" + b + "\n"},
      {"========\n======= kept", "x\n========\n======= kept\n" + b + "\n"},
  };
  for (const auto& [text, want] : accepted) {
    SCOPED_TRACE(text);
    EXPECT_THAT(ApplyConflictResult(file, id, text), IsOkAndHolds(want));
  }
  // The check trims each line first, so indented markers are refused as well. For '<', '|' and '>'
  // the first seven bytes are enough, as "|||||||x" shows.
  for (std::string text : {"ok\n  >>>>>>> topic", "<<<<<<<", " ======= ", "|||||||x"}) {
    SCOPED_TRACE(text);
    auto out = ApplyConflictResult(file, id, text);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().what(), "result still contains conflict markers");
  }
  auto gone = ApplyConflictResult(file, "ffffffffffffffff", "x");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().what(), "conflict block ffffffffffffffff is no longer present");
}

// A written result takes the line ends of the file it goes into.
TEST(ConflictResult, TakesTheFileLineEnds) {
  // Marker lines do not count when the line ends are judged, so the file with bare LF markers is
  // still a CRLF file. In the mixed file "z" has no CR, so the text goes in unchanged. When the
  // block ends the file, the last line of the text gets no CR and loses one it brought, as no "\n"
  // follows it.
  const std::vector<std::tuple<std::string, std::string, std::string, std::string>> cases = {
      {"crlf file", "x\r\n<<<<<<< o\r\na\r\n=======\r\nb\r\n>>>>>>> t\r\ny\r\n", "one\ntwo",
       "x\r\none\r\ntwo\r\ny\r\n"},
      {"crlf text kept", "x\r\n<<<<<<< o\r\na\r\n=======\r\nb\r\n>>>>>>> t\r\ny\r\n", "one\r\ntwo",
       "x\r\none\r\ntwo\r\ny\r\n"},
      {"block ends the file", "x\r\n<<<<<<< o\r\na\r\n=======\r\nb\r\n>>>>>>> t", "one\ntwo",
       "x\r\none\r\ntwo"},
      {"crlf text ends the file", "x\r\n<<<<<<< o\r\na\r\n=======\r\nb\r\n>>>>>>> t",
       "one\r\ntwo\r", "x\r\none\r\ntwo"},
      {"markers with bare LF", "x\r\n<<<<<<< o\na\r\n=======\nb\r\n>>>>>>> t\ny\r\n", "one",
       "x\r\none\r\ny\r\n"},
      {"lf file", "x\n<<<<<<< o\na\n=======\nb\n>>>>>>> t\ny\n", "one\ntwo", "x\none\ntwo\ny\n"},
      {"mixed file", "x\r\nz\n<<<<<<< o\na\n=======\nb\n>>>>>>> t\n", "one", "x\r\nz\none\n"},
  };
  for (const auto& [name, file, text, want] : cases) {
    SCOPED_TRACE(name);
    ASSERT_OK_AND_ASSIGN(auto blocks, ParseConflictBlocks(file));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_THAT(ApplyConflictResult(file, blocks[0].ID, text), IsOkAndHolds(want));
  }
}

TEST(ConflictMerge, KeepsBothSidesOrSaysWhy) {
  // The base line "0" is dropped: only ours and then theirs are kept.
  auto merged = mergeConflictMarkers("a\n<<<<<<< o\n1\n||||||| b\n0\n=======\n2\n>>>>>>> t\nz\n");
  ASSERT_TRUE(merged);
  EXPECT_EQ(*merged, "a\n1\n2\nz\n");
  auto none = mergeConflictMarkers("plain\n");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().what(), "no conflict markers found");
  // Callers tell this error by identity, not by its text, so the shared value itself must come
  // back.
  EXPECT_TRUE(base::Is(none.error(), NoConflictMarkers));
  auto cut = mergeConflictMarkers("<<<<<<< o\n1\n");
  ASSERT_FALSE(cut);
  // Unlike ParseConflictBlocks, this call gives no line number: it replaces the parser's error
  // with its own.
  EXPECT_EQ(cut.error().what(), "unterminated conflict block");
}

TEST(ConflictStagesParse, ReadsStageNumbers) {
  using namespace std::string_literals;
  const std::string oid = "0123456789012345678901234567890123456789";
  // The s suffix keeps the NUL that ends each record; a plain literal would be cut there. The
  // stage is the third field before the tab, so the blank in the path "a b" does no harm.
  // "garbage" has a single field and is skipped, which leaves Unmerged false.
  const std::vector<std::pair<std::string, ConflictStages>> cases = {
      {"", {}},
      {"100644 " + oid + " 1\ta b\0"s + "100644 " + oid + " 3\ta b\0"s,
       {.Unmerged = true, .Base = true, .Ours = false, .Theirs = true}},
      {"100644 " + oid + " 2\tx\0"s,
       {.Unmerged = true, .Base = false, .Ours = true, .Theirs = false}},
      {"garbage\0"s, {}},
  };
  for (const auto& [out, want] : cases) {
    EXPECT_EQ(ParseUnmerged(out), want);
  }
}

}  // namespace
}  // namespace larkspire::git

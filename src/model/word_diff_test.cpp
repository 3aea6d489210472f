/*
 * Checks the word diff of a pair of lines and its use over the lines of a hunk. Most tests compare
 * complete run lists, which pins the choice among equally long common subsequences as well as the
 * split into tokens. Others check that runs rebuild their text, that the character cap switches at
 * the exact count, and that the table copes with the longest pair it admits. The comparison and
 * printing helpers for WordSpan come first because the vector comparisons and failure messages
 * rely on them.
 */
#include "model/word_diff.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/test_helpers.h"

namespace larkspire::model {

// Internal linkage: other test files may define their own.
static bool operator==(const WordSpan& a, const WordSpan& b) {
  // Must stay in this named namespace: comparing vectors looks the operator up through the
  // namespace of WordSpan, and that lookup does not enter the unnamed namespace below.
  return a.Text == b.Text && a.Changed == b.Changed;
}

// GoogleTest finds this by argument-dependent lookup, so a failed comparison shows runs as text,
// such as changed "baz".
static void PrintTo(const WordSpan& s, std::ostream* os) {
  *os << (s.Changed ? "changed " : "same ") << ::testing::PrintToString(s.Text);
}

namespace {

using larkspire::testing::Repeated;

using Runs = std::vector<WordSpan>;

WordSpan Same(std::string text) {
  return WordSpan{std::move(text), false};
}
WordSpan Changed(std::string text) {
  return WordSpan{std::move(text), true};
}

// Runs joined give the text; neighbours never share a mark.
void ExpectWellFormed(const Runs& runs, const std::string& text) {
  // Fits only valid UTF-8 or pairs that are not compared word by word, because the comparison
  // writes an invalid byte back as U+FFFD and the joined text would then differ from the input.
  std::string joined;
  for (size_t i = 0; i < runs.size(); ++i) {
    joined += runs[i].Text;
    if (i > 0) {
      EXPECT_NE(runs[i].Changed, runs[i - 1].Changed) << "run " << i;
    }
  }
  EXPECT_EQ(joined, text);
}

// Expected runs follow the walk back from the end of the table. For "a b" against "b a" the best
// common length is 1; the counts above and to the left tie twice, each tie drops an old token, and
// the walk meets the old "a" with the new "a". That leaves " b" changed on the old side and "b "
// on the new.
TEST(ModelWordDiffTest, DiffWords) {
  struct Case {
    std::string name;
    std::string oldText;
    std::string newText;
    Runs wantOld;
    Runs wantNew;
  };
  // The literal "a\xff" is split before "b" because a hex escape takes in every hex digit that
  // follows it. In the "a==b" row the walk starts from the end, so the second "=" is the one
  // matched and the first is marked changed.
  const std::vector<Case> cases = {
      {"one word replaced",
       "foo(bar, baz)",
       "foo(bar, qux)",
       {Same("foo(bar, "), Changed("baz"), Same(")")},
       {Same("foo(bar, "), Changed("qux"), Same(")")}},
      {"identical lines", "return x;", "return x;", {Same("return x;")}, {Same("return x;")}},
      {"both empty", "", "", {Same("")}, {Same("")}},
      {"removed line against an empty added line", "gone()", "", {Changed("gone()")}, {}},
      {"empty removed line against an added line", "", "new()", {}, {Changed("new()")}},
      {"nothing in common", "ab", "ba", {Changed("ab")}, {Changed("ba")}},
      {"word inserted",
       "one two",
       "two one two",
       {Same("one two")},
       {Changed("two "), Same("one two")}},
      {"punctuation is a token per character",
       "a==b",
       "a=b",
       {Same("a"), Changed("="), Same("=b")},
       {Same("a=b")}},
      {"ties drop an old token first",
       "a b",
       "b a",
       {Same("a"), Changed(" b")},
       {Changed("b "), Same("a")}},
      {"swapped ends",
       "x y z",
       "z y x",
       {Changed("x"), Same(" y "), Changed("z")},
       {Changed("z"), Same(" y "), Changed("x")}},
      {"a blank run is one token",
       "a  b",
       "a b",
       {Same("a"), Changed("  "), Same("b")},
       {Same("a"), Changed(" "), Same("b")}},
      {"tabs and spaces form one blank",
       "a\t b",
       "a \tb",
       {Same("a"), Changed("\t "), Same("b")},
       {Same("a"), Changed(" \t"), Same("b")}},
      {"carriage return is a single",
       "x = 1\r",
       "x = 2\r",
       {Same("x = "), Changed("1"), Same("\r")},
       {Same("x = "), Changed("2"), Same("\r")}},
      {"underscore and digits are word characters",
       "max_len2 + 1",
       "max_len3 + 1",
       {Changed("max_len2"), Same(" + 1")},
       {Changed("max_len3"), Same(" + 1")}},
      {"an accented word changes as a whole",
       "café au lait",
       "cafe au lait",
       {Changed("café"), Same(" au lait")},
       {Changed("cafe"), Same(" au lait")}},
      {"CJK characters are word characters",
       "名前 = 値",
       "名称 = 値",
       {Changed("名前"), Same(" = 値")},
       {Changed("名称"), Same(" = 値")}},
      {"an invalid byte is U+FFFD inside a word",
       "a\xff"
       "b c",
       "a\xff"
       "b d",
       {Same("a\uFFFDb "), Changed("c")},
       {Same("a\uFFFDb "), Changed("d")}},
      {"a truncated sequence is one U+FFFD per byte",
       "x \xE2\x82",
       "y \xE2\x82",
       {Changed("x"), Same(" \uFFFD\uFFFD")},
       {Changed("y"), Same(" \uFFFD\uFFFD")}},
      {"an invalid byte matches a real U+FFFD",
       "k \xC0",
       "k \uFFFD!",
       {Same("k \uFFFD")},
       {Same("k \uFFFD"), Changed("!")}},
      {"equal texts keep invalid bytes as they are",
       "bad \xff",
       "bad \xff",
       {Same("bad \xff")},
       {Same("bad \xff")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WordDiffResult got = DiffWords(c.oldText, c.newText);
    EXPECT_EQ(got.Old, c.wantOld);
    EXPECT_EQ(got.New, c.wantNew);
  }
}

TEST(ModelWordDiffTest, RunsRebuildValidText) {
  // All texts here are valid UTF-8, as ExpectWellFormed needs for compared pairs. The pair with an
  // empty old side has no runs there, which still joins to the empty text.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"int main(int argc, char** argv) {", "int main(int argc, const char** argv) {"},
      {"  return value;  // done", "    return other_value; // done!"},
      {"a, b, c, d", "d, c, b, a"},
      {"", "x"},
      {"\t\t", "\t"},
      {"über straße", "uber strasse"},
  };
  for (const auto& [oldText, newText] : pairs) {
    SCOPED_TRACE(oldText + " / " + newText);
    const WordDiffResult got = DiffWords(oldText, newText);
    ExpectWellFormed(got.Old, oldText);
    ExpectWellFormed(got.New, newText);
  }
}

TEST(ModelWordDiffTest, CharacterCap) {
  // "w " repeated: 2 characters per repeat; the new side differs in its last
  // word only, so a compared pair has a changed run in the middle.
  struct Case {
    std::string name;
    std::string oldText;
    std::string newText;
    bool compared;
  };
  // The cap is inclusive: 1000 repeats give 2000 characters, 999 repeats plus "x " give 2000 more,
  // and the sum of 4000 is still compared. One more character on either side makes 4001 and both
  // sides come back whole. Only the sum counts, so 2500 with 1600 is over the cap although one
  // side is short.
  const std::vector<Case> cases = {
      {"2000 and 2000 are compared", Repeated("w ", 1000), Repeated("w ", 999) + "x ", true},
      {"2500 and 1600 are changed whole", Repeated("w ", 1250), Repeated("w ", 799) + "x ", false},
      {"2001 and 2000 are changed whole", Repeated("w ", 1000) + "!", Repeated("w ", 999) + "x ",
       false},
      {"characters are counted, not bytes (6000 bytes, 4000 characters)", Repeated("é ", 1000),
       Repeated("é ", 999) + "x ", true},
      {"4001 characters are changed whole", Repeated("é ", 1000), Repeated("é ", 999) + "xy ",
       false},
      {"an invalid byte counts one character", Repeated("w ", 1000), Repeated("w ", 999) + "\xff ",
       true},
      {"an invalid byte past the cap counts too", Repeated("w ", 1000),
       Repeated("w ", 999) + "\xff\xff ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WordDiffResult got = DiffWords(c.oldText, c.newText);
    if (c.compared) {
      // Asserted, not expected, because the lines below index the runs and would read past the end
      // of a shorter list.
      ASSERT_EQ(got.New.size(), 3u);
      EXPECT_FALSE(got.New[0].Changed);
      EXPECT_TRUE(got.New[1].Changed);
      EXPECT_FALSE(got.New[2].Changed);
      EXPECT_EQ(got.New[2].Text, " ");
      ASSERT_EQ(got.Old.size(), 3u);
      // The old side's changed run is its last "w", the partner of the new "x"; the blank after it
      // is common again.
      EXPECT_TRUE(got.Old[1].Changed);
    } else {
      // An uncompared pair returns its text as given, so even the row with two invalid bytes
      // expects them unchanged and not as U+FFFD.
      EXPECT_EQ(got.Old, (Runs{Changed(c.oldText)}));
      EXPECT_EQ(got.New, (Runs{Changed(c.newText)}));
    }
  }
}

TEST(ModelWordDiffTest, LongestPairWithinTheCap) {
  // 2000 single tokens each side with every token in common but the first:
  // the counts reach 1999, well inside 16 bits.
  const std::string oldText = "(" + Repeated(")", 1999);
  // Each parenthesis is a token of its own, so 1 + 1999 gives 2000 tokens a side and the pair
  // lands exactly on the cap of 4000. The 1999 common tokens must still join into one run.
  const std::string newText = "[" + Repeated(")", 1999);
  const WordDiffResult got = DiffWords(oldText, newText);
  EXPECT_EQ(got.Old, (Runs{Changed("("), Same(Repeated(")", 1999))}));
  EXPECT_EQ(got.New, (Runs{Changed("["), Same(Repeated(")", 1999))}));
}

TEST(ModelWordDiffTest, AnnotateHunkWords) {
  struct Case {
    std::string name;
    std::vector<char> kinds;
    std::vector<std::string> texts;
    std::vector<Runs> want;
  };
  // An empty list means either a line without a partner or an empty line compared with a non-empty
  // one. Two paired empty lines differ from both: they are equal, so each gets one unchanged run
  // with empty text.
  const Runs none;
  const std::vector<Case> cases = {
      {"no lines", {}, {}, {}},
      {"one removed and one added line",
       {' ', '-', '+', ' '},
       {"ctx", "x = 1", "x = 2", "end"},
       {none, {Same("x = "), Changed("1")}, {Same("x = "), Changed("2")}, none}},
      {"three removed lines and one added line: only the first removed is paired",
       {'-', '-', '-', '+'},
       {"a 1", "b", "c", "a 2"},
       {{Same("a "), Changed("1")}, none, none, {Same("a "), Changed("2")}}},
      {"one removed line and two added lines",
       {'-', '+', '+'},
       {"p q", "p r", "s"},
       {{Same("p "), Changed("q")}, {Same("p "), Changed("r")}, none}},
      {"two pairs in order",
       {'-', '-', '+', '+'},
       {"a 1", "b 1", "a 2", "b 2"},
       {{Same("a "), Changed("1")},
        {Same("b "), Changed("1")},
        {Same("a "), Changed("2")},
        {Same("b "), Changed("2")}}},
      {"added lines that follow no removed line get no runs",
       {' ', '+', '+', ' '},
       {"c", "new 1", "new 2", "c"},
       {none, none, none, none}},
      {"removed lines followed by context get no runs",
       {'-', ' ', '+'},
       {"old", "c", "new"},
       {none, none, none}},
      {"added lines before removed lines are not paired with them",
       {'+', '-'},
       {"new", "old"},
       {none, none}},
      {"separate blocks pair separately",
       {'-', '+', ' ', '-', '+', '+'},
       {"f(a)", "f(b)", "ctx", "same", "same", "extra"},
       {{Same("f("), Changed("a"), Same(")")},
        {Same("f("), Changed("b"), Same(")")},
        none,
        {Same("same")},
        {Same("same")},
        none}},
      {"an empty added line against a removed line",
       {'-', '+'},
       {"removed", ""},
       {{Changed("removed")}, none}},
      {"two empty lines are equal", {'-', '+'}, {"", ""}, {{Same("")}, {Same("")}}},
      {"unknown kinds count as context", {'-', '\\', '+'}, {"a", "b", "c"}, {none, none, none}},
      {"more kinds than texts", {'-', '+', ' '}, {"a", "b"}, {none, none}},
      {"more texts than kinds", {'-', '+'}, {"a", "b", "c"}, {none, none, none}},
      {"texts without kinds", {}, {"a", "b"}, {none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AnnotateHunkWords(c.kinds, c.texts), c.want);
    // A HunkLines entry holds its kind and text together, so rows with lists of different lengths
    // can only go through the overload that takes two lists.
    if (c.kinds.size() == c.texts.size()) {
      HunkLines lines;
      for (size_t i = 0; i < c.kinds.size(); ++i) {
        // The cast is spelled out because braces reject a narrowing conversion from char;
        // AnnotateHunkWords turns the kind back into char before it is compared with '-' and '+'.
        lines.push_back(DiffLine{static_cast<uint8_t>(c.kinds[i]), c.texts[i], 0, 0});
      }
      EXPECT_EQ(AnnotateHunkWords(lines), c.want) << "over the lines of a hunk";
    }
  }
}

}  // namespace
}  // namespace larkspire::model

#include "git/rebase_todo.h"

#include <gtest/gtest.h>

#include "testing/matchers.h"

namespace larkspire::git {
namespace {

using testing::IsOk;

// Entries a..d with a comment and a blank line between them.
constexpr std::string_view kTodo = "pick a1 A\n# note\npick b2 B\n\n  pick c3 C\npick d4 D\n";

// Covers the full and the one-letter form of the word and both ends of the index range. Index 4 is
// the first one refused, since kTodo has entries 0 to 3.
TEST(RebaseTodoTest, SetsTheCommandWordOfOneEntry) {
  struct Case {
    std::string name;
    std::string text;
    int64_t index;
    std::string command;
    std::string want;  // empty: the error below
    base::Err err;
  } cases[] = {
      {"word trimmed and lowered", std::string(kTodo), 1, " Fixup ",
       "pick a1 A\n# note\nfixup b2 B\n\n  pick c3 C\npick d4 D\n", nullptr},
      {"leading blanks of the line dropped", std::string(kTodo), 2, "s",
       "pick a1 A\n# note\npick b2 B\n\nsquash c3 C\npick d4 D\n", nullptr},
      {"a one-word entry", "break\npick a1 A\n", 0, "drop", "drop\npick a1 A\n", nullptr},
      {"unknown word", std::string(kTodo), 0, "exec", "", ErrTodoCommand},
      {"past the last entry", std::string(kTodo), 4, "pick", "", ErrTodoIndex},
      {"negative", std::string(kTodo), -1, "pick", "", ErrTodoIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = rewriteTodoCommand(c.text, c.index, c.command);
    if (c.err) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(base::Is(got.error(), c.err));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(*got, c.want);
  }
}

// The order of the entry letters after a move; comments and blanks stay put.
std::string order(const std::string& text) {
  std::string out;
  for (char c : text) {
    // Only the subjects of kTodo are capital letters, so the commands, hashes and the comment drop
    // out and "ABCD" is the starting order.
    if (c >= 'A' && c <= 'D') out += c;
  }
  return out;
}

TEST(RebaseTodoTest, MovesAndReordersEntries) {
  struct Case {
    std::string name;
    bool reorder;
    // For a move, a is the index and b the delta; for a reorder they are source and target.
    int64_t a, b;
    std::string want;  // entry order; empty: the error below
    base::Err err;
  } cases[] = {
      {"down by one", false, 1, 1, "ACBD", nullptr},
      {"up by one", false, 3, -1, "ABDC", nullptr},
      {"first up", false, 0, -1, "", ErrTodoMove},
      {"last down", false, 3, 1, "", ErrTodoMove},
      {"delta two", false, 0, 2, "", ErrTodoMove},
      {"index past the end", false, 4, -1, "", ErrTodoIndex},
      {"onto itself", true, 2, 2, "ABCD", nullptr},
      {"before its successor", true, 2, 3, "ABCD", nullptr},
      {"first before the last", true, 0, 3, "BCAD", nullptr},
      {"last to the front", true, 3, 0, "DABC", nullptr},
      {"target past the end", true, 0, 99, "BCDA", nullptr},
      {"negative target", true, 0, -5, "ABCD", nullptr},
      {"source past the end", true, 4, 0, "", ErrTodoIndex},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = c.reorder ? reorderTodoAt(kTodo, c.a, c.b) : moveTodoAt(kTodo, c.a, c.b);
    if (c.err) {
      ASSERT_FALSE(got);
      EXPECT_TRUE(base::Is(got.error(), c.err));
      continue;
    }
    ASSERT_THAT(got, IsOk());
    EXPECT_EQ(order(*got), c.want);
    // Comment and blank lines keep their line positions.
    EXPECT_EQ(got->find("\n# note\n"), std::string(kTodo).find("\n# note\n"));
    // Only presence is checked here: with order ACBD the longer C line stands above the blank line
    // and moves its offset by two.
    EXPECT_NE(got->find("\n\n"), std::string::npos);
  }
}

TEST(RebaseTodoTest, AutosquashAttachesFixupsToTheirTargets) {
  std::string nine, ten;
  // Nine is the limit: the outermost prefix plus eight nested ones. With ten, "fixup! T" remains
  // as the target, which no earlier entry has as its subject, so nothing moves.
  for (int i = 0; i < 9; ++i) nine += "fixup! ";
  ten = nine + "fixup! ";
  struct Case {
    std::string name;
    std::string text;
    std::string want;
    int64_t moved;
  } cases[] = {
      {"nested prefixes",
       "pick a1 Parser\npick b2 Lexer\npick c3 fixup! Parser\npick d4 squash! fixup! Parser\n",
       "pick a1 Parser\nfixup c3 fixup! Parser\nsquash d4 squash! fixup! Parser\npick b2 Lexer\n",
       2},
      {"capital prefix, subject behind #, comments dropped",
       "# plan\npick a1 # Parser\npick b2 # FIXUP! Parser\n",
       "pick a1 # Parser\nfixup b2 # FIXUP! Parser\n", 1},
      {"target only after it", "pick a1 fixup! Later\npick b2 Later\n",
       "pick a1 fixup! Later\npick b2 Later\n", 0},
      {"two fixups keep their order", "pick a1 T\npick b2 fixup! T\npick c3 X\npick d4 fixup! T\n",
       "pick a1 T\nfixup b2 fixup! T\nfixup d4 fixup! T\npick c3 X\n", 2},
      {"nine prefixes stripped", "pick a1 T\npick b2 " + nine + "T\n",
       "pick a1 T\nfixup b2 " + nine + "T\n", 1},
      {"a tenth stays in the target", "pick a1 T\npick b2 " + ten + "T\n",
       "pick a1 T\npick b2 " + ten + "T\n", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AutosquashTodo got = autosquashTodo(c.text);
    // When nothing moves, want equals the input; otherwise it lists each target directly followed
    // by its fixups.
    EXPECT_EQ(got.Text, c.want);
    EXPECT_EQ(got.Moved, c.moved);
  }
}

}  // namespace
}  // namespace larkspire::git

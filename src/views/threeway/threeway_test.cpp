// The three-way editor's pure helpers: locating the selected block in a
// side (repeated text, absent sides, misses), the result text written back
// to a CRLF file, and the bytes that turn hand editing off.

#include <gtest/gtest.h>

#include "views/threeway/threeway_part.h"

namespace larkspire::views {
namespace {

model::ConflictBlock block(std::string ours, std::string theirs = "", std::string base = "") {
  model::ConflictBlock b;
  b.Ours = std::move(ours);
  b.Theirs = std::move(theirs);
  b.Base = std::move(base);
  return b;
}

TEST(ThreeWayRange, LocatesEachBlockAtItsOwnPlace) {
  // X stands at 1, 3 and 7, so equal blocks can be told apart only by their order: three X blocks
  // must land on these places in turn.
  const std::vector<std::string> side = {"a", "X", "b", "X", "c", "p", "q", "X"};
  struct Case {
    const char* name;
    std::vector<model::ConflictBlock> blocks;
    int selected;
    ThreeWaySide of;
    ThreeWayRange want;
  } cases[] = {
      {"first of two equal blocks", {block("X"), block("X")}, 0, ThreeWaySide::Ours, {1, 2, true}},
      {"second of two equal blocks", {block("X"), block("X")}, 1, ThreeWaySide::Ours, {3, 4, true}},
      {"third equal block past other lines",
       {block("X"), block("X"), block("X")},
       2,
       ThreeWaySide::Ours,
       {7, 8, true}},
      {"several lines", {block("X"), block("c\np\nq")}, 1, ThreeWaySide::Ours, {4, 7, true}},
      {"a block absent on this side is not found",
       {block("X"), block("")},
       1,
       ThreeWaySide::Ours,
       {}},
      {"an earlier absent block is passed over",
       {block(""), block("X")},
       1,
       ThreeWaySide::Ours,
       {1, 2, true}},
      {"an earlier miss keeps the search start",
       {block("nowhere"), block("X")},
       1,
       ThreeWaySide::Ours,
       {1, 2, true}},
      {"a miss is not found", {block("X"), block("nowhere")}, 1, ThreeWaySide::Ours, {}},
      {"case matters", {block("x")}, 0, ThreeWaySide::Ours, {}},
      {"the side of the block is the one asked",
       {block("nowhere", "b\nX")},
       0,
       ThreeWaySide::Theirs,
       {2, 4, true}},
      {"base side", {block("", "", "p")}, 0, ThreeWaySide::Base, {5, 6, true}},
      {"selection past the end", {block("X")}, 1, ThreeWaySide::Ours, {}},
      {"negative selection", {block("X")}, -1, ThreeWaySide::Ours, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threeWaySelectedRange(side, c.blocks, c.selected, c.of), c.want) << c.name;
  }
  EXPECT_EQ(threeWaySelectedRange({}, {block("X")}, 0, ThreeWaySide::Ours), ThreeWayRange{})
      << "an empty side";
}

TEST(ThreeWayRange, FindFromStartsAtFromAndNeedsRoomForAllLines) {
  const std::vector<std::string> side = {"a", "b", "a", "b"};
  EXPECT_EQ(threeWayFindRangeFrom(side, {"a", "b"}, 0), 0);
  // Starting at 1 passes over the pair at 0 and finds the one at 2.
  EXPECT_EQ(threeWayFindRangeFrom(side, {"a", "b"}, 1), 2);
  // Only one line is left from 3 on, and two are wanted.
  EXPECT_EQ(threeWayFindRangeFrom(side, {"a", "b"}, 3), -1);
  // Four wanted lines fit only at 0. The three that match from 1 on do not count, as the fourth
  // would lie past the end.
  EXPECT_EQ(threeWayFindRangeFrom(side, {"b", "a", "b", "x"}, 0), -1);
  // A negative start counts as 0.
  EXPECT_EQ(threeWayFindRangeFrom(side, {"a"}, -4), 0);
}

TEST(ThreeWayText, DraftsKeepTheFilesLineEnds) {
  struct Case {
    // The second draft splits into a, b and an empty line, and that empty line gets a CR of its
    // own, hence the "\r\n\r" at the end. Without CRLF the draft passes through, padding included.
    const char* draft;
    bool crlf;
    const char* want;
  } cases[] = {
      {"a\nb", true, "a\r\nb\r"}, {"a\r\nb\r\n", true, "a\r\nb\r\n\r"},    {"one", true, "one\r"},
      {"a\nb", false, "a\nb"},    {"  padded\n\n", false, "  padded\n\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(threeWayDraftForFile(c.draft, c.crlf), c.want) << c.draft;
  }
  // One line ending in CR on one side is enough.
  EXPECT_TRUE(threeWayBlockCRLF(block("a\r\nb\r", "c\r")));
  EXPECT_FALSE(threeWayBlockCRLF(block("a\nb", "c")));
  EXPECT_EQ(threeWayShownLine("a\r"), "a");
  // A CR inside the line is text and stays.
  EXPECT_EQ(threeWayShownLine("a\rb"), "a\rb");
}

TEST(ThreeWayText, BytesThatAreNotTextTurnEditingOff) {
  // The byte e9 opens a three-byte sequence that the string ends before completing.
  EXPECT_TRUE(threeWayRawBytes("caf\xe9"));
  // A zero byte is valid UTF-8, so it needs its own check; the length 3 keeps it in the string.
  EXPECT_TRUE(threeWayRawBytes(std::string("a\0b", 3)));
  EXPECT_FALSE(threeWayRawBytes("中文 and tabs\t\r\n"));
  EXPECT_EQ(threeWayOrPlaceholder(" \n\t"), "—");
  EXPECT_EQ(threeWayOrPlaceholder(" a"), " a");
}

}  // namespace
}  // namespace larkspire::views

/*
 * Holds the avatar's fixed tables against a second, hand-written copy and against the rules the
 * drawing code depends on. Colours, face positions, mouths and extras are compared row by row,
 * while the art is compared literally for two beasts and by shape rules for all of them. The hint
 * test checks coverage, unique words and a few fixed places in the order. Row numbers tie it
 * together: a beast's index is its identity, so rows in either table cannot be moved freely.
 */
#include "avatar/beasts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace larkspire::avatar {
namespace {

// Lies outside the 24-bit colour range, so no real colour, black included, can be mistaken for it.
// It must be tested before calling Opaque, which would drop the top byte and return white.
constexpr uint32_t kNone = 0xFFFFFFFF;  // the beast has no second colour

// The beast table, row by row (art aside).
TEST(AvatarBeastsTest, Table) {
  // The position in this list is the beast number, sign * 3 + variant, so the order is part of
  // what is checked.
  struct Row {
    std::string character;
    std::string name;
    uint32_t accent;
    uint32_t second;
    int eyeLeft, eyeRight, eyeRow;
    int mouthRow;
    int mouth;
    uint16_t extras;
    bool noMarking;
  };
  // clang-format off
  const std::vector<Row> rows = {
      {"燕", "Swallow", 0xE8C07A, kNone, 4, 9, 6, 9, 0, 0, false},
      {"鼠", "Rat", 0xD9B8A8, kNone, 4, 9, 6, 10, 2, extra::kWhiskers, false},
      {"蝠", "Bat", 0xB0A2C0, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kFangs, false},
      {"牛", "Ox", 0xC9A98A, kNone, 4, 9, 6, 10, 0, 0, false},
      {"蟹", "Crab", 0xE09A7A, kNone, 3, 10, 2, 8, 2, 0, false},
      {"鳖", "Turtle", 0x9FB59A, kNone, 4, 9, 6, 9, 2, 0, false},
      {"狸", "Raccoon dog", 0xC9A68F, 0x8A8F98, 4, 9, 6, 9, kMouthDrawn, extra::kEyeMask, false},
      {"虎", "Tiger", 0xE0A15A, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kStripes, true},
      {"豹", "Leopard", 0xD9B35E, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kSpots, true},
      {"猬", "Hedgehog", 0xA08A72, kNone, 4, 9, 6, 10, 2, 0, false},
      {"兔", "Rabbit", 0xEFC3CF, kNone, 4, 9, 7, 10, kMouthDrawn, 0, false},
      {"貉", "Badger", 0xB3A596, 0x8A8F98, 4, 9, 6, 10, kMouthDrawn, extra::kEyeMask, false},
      {"龙", "Dragon", 0x9FBFB5, kNone, 4, 9, 6, 9, 2, extra::kWhiskers, false},
      {"蛟", "Flood dragon", 0x8FB3C4, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kScales, true},
      {"鱼", "Fish", 0x8FB8CC, kNone, 4, 9, 6, 9, 2, extra::kScales, true},
      {"鳝", "Eel", 0xB8B884, kNone, 4, 9, 5, 8, 2, 0, false},
      {"蛇", "Snake", 0x9FBF8A, kNone, 4, 9, 5, 8, 0, extra::kTongue, false},
      {"蚓", "Earthworm", 0xD9A8A0, kNone, 4, 9, 5, 8, 2, extra::kRings, true},
      {"鹿", "Deer", 0xCF9F6A, kNone, 4, 9, 6, 10, 2, 0, false},
      {"马", "Horse", 0xB08A6A, kNone, 4, 9, 6, 9, kMouthDrawn, 0, false},
      {"獐", "Roe deer", 0xCF9F6A, kNone, 4, 9, 6, 10, 2, 0, false},
      {"羊", "Sheep", 0xC9BFA8, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kCurls, false},
      {"雁", "Goose", 0xD9B37A, kNone, 4, 9, 6, 9, 0, 0, false},
      {"鹰", "Eagle", 0xC9A35A, kNone, 4, 9, 6, 9, 0, extra::kBrows, false},
      {"狢", "Badger", 0xA89A8A, 0x8A8F98, 4, 9, 6, 10, kMouthDrawn, extra::kEyeMask, false},
      {"猴", "Monkey", 0xC99A7A, kNone, 4, 9, 6, 9, kMouthDrawn, 0, false},
      {"猿", "Ape", 0xB58A7A, kNone, 4, 9, 6, 9, kMouthDrawn, extra::kFacePatch, false},
      {"雉", "Pheasant", 0xC98A5A, kNone, 4, 9, 6, 9, 0, 0, false},
      {"鸡", "Chicken", 0xD96A5A, kNone, 4, 9, 6, 9, 0, 0, false},
      {"鸢", "Kite", 0xA98A5A, kNone, 4, 9, 6, 9, 0, extra::kBrows, false},
      {"狗", "Dog", 0xD9B98F, kNone, 4, 9, 6, 10, kMouthDrawn, 0, false},
      {"狼", "Wolf", 0xA9A9A9, kNone, 4, 9, 6, 10, kMouthDrawn, 0, false},
      {"豺", "Jackal", 0xC99A6A, kNone, 4, 9, 6, 10, kMouthDrawn, 0, false},
      {"豕", "Pig", 0xEFB7C4, kNone, 4, 9, 5, 10, 0, 0, false},
      {"㺄", "Boar", 0xC98A9A, kNone, 4, 9, 5, 10, 0, extra::kTusks, false},
      {"兼/鹿", "Deer", 0xC9A07A, kNone, 4, 9, 6, 10, 2, 0, false},
  };
  // clang-format on
  ASSERT_EQ(rows.size(), static_cast<size_t>(kBeastCount));
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Beast& b = Beasts()[i];
    // The index is needed in the message because names repeat: rows 11 and 24 are both "Badger",
    // and rows 18 and 35 both "Deer".
    SCOPED_TRACE(testing::Message() << "beast " << i << " " << r.name);
    EXPECT_EQ(b.Character, r.character);
    EXPECT_EQ(b.Name, r.name);
    EXPECT_EQ(b.Accent, Opaque(r.accent));
    // A missing second colour is all zero, alpha included, so it differs even from opaque black,
    // whose alpha is 255.
    EXPECT_EQ(b.Second, r.second == kNone ? Color{} : Opaque(r.second));
    EXPECT_EQ(b.EyeLeftX, r.eyeLeft);
    EXPECT_EQ(b.EyeRightX, r.eyeRight);
    EXPECT_EQ(b.EyeRow, r.eyeRow);
    EXPECT_EQ(b.MouthRow, r.mouthRow);
    EXPECT_EQ(b.Mouth, r.mouth);
    EXPECT_EQ(b.Extras, r.extras);
    EXPECT_EQ(b.NoMarking, r.noMarking);
  }
}

// The two fixed pieces of art.
TEST(AvatarBeastsTest, ArtOfThePart) {
  // The same two beasts have their finished grids spelled out in the avatar tests, so an edit to
  // this art changes those pictures too. The accent cells at (2, 1) and (11, 1) of the Crab, for
  // instance, appear there as 3.
  const std::array<std::string_view, kSize> rat = {
      "..............", "..##......##..", "..##......##..", "..##########..", "..##########..",
      "..##########..", "..##########..", "..##########..", "..####aa####..", "..####dd####..",
      "..##########..", "...########...", "....######....", ".............."};
  const std::array<std::string_view, kSize> crab = {
      "..............", "..a........a..", "..##......##..", "..##########..", ".############.",
      ".a##########a.", ".a##########a.", ".############.", "..##########..", "...########...",
      "....######....", "..............", "..............", ".............."};
  EXPECT_EQ(Beasts()[1].Art, rat);
  EXPECT_EQ(Beasts()[4].Art, crab);
}

// Treats any character but '.' as filled, and indexes the row before the column without a range
// check. ArtBounds calls it only after asserting that each row has 14 characters.
bool Filled(const Beast& b, int x, int y) {
  return b.Art[static_cast<size_t>(y)][static_cast<size_t>(x)] != '.';
}

// The bounds set on every beast's art, and faces where the table
// puts them.
TEST(AvatarBeastsTest, ArtBounds) {
  int mirrored = 0;
  for (int i = 0; i < kBeastCount; ++i) {
    const Beast& b = Beasts()[static_cast<size_t>(i)];
    SCOPED_TRACE(testing::Message() << "beast " << i << " " << b.Name);
    int first = -1;
    int last = -1;
    bool mirror = true;
    for (int y = 0; y < kSize; ++y) {
      const std::string_view row = b.Art[static_cast<size_t>(y)];
      ASSERT_EQ(row.size(), static_cast<size_t>(kSize)) << "row " << y;
      for (char c : row) {
        // 'p' is not accepted here, so the art itself cannot place the second colour; the beasts
        // that have one show it through the eye mask.
        EXPECT_NE(std::string_view(".#ad").find(c), std::string_view::npos)
            << "row " << y << " holds '" << c << "'";
      }
      EXPECT_EQ(row.front(), '.') << "row " << y;
      EXPECT_EQ(row.back(), '.') << "row " << y;
      if (row.find_first_not_of('.') != std::string_view::npos) {
        // first and last stay -1 for a blank picture, which then fails both range checks below.
        if (first < 0) first = y;
        last = y;
      }
      // Compares the row with its own reverse; a single uneven row makes the whole picture count
      // as not mirrored.
      if (!std::equal(row.begin(), row.end(), row.rbegin())) mirror = false;
    }
    // Together these bounds keep rows 0 and 13 empty. The lowest filled row therefore has an empty
    // row beneath it, which is what turns its body cells into shade.
    EXPECT_TRUE(first == 1 || first == 2) << "starts in row " << first;
    EXPECT_TRUE(last >= 10 && last <= 12) << "ends in row " << last;
    if (mirror) ++mirrored;

    // Eyes and mouth on the face.
    EXPECT_TRUE(Filled(b, b.EyeLeftX, b.EyeRow));
    EXPECT_TRUE(Filled(b, b.EyeRightX, b.EyeRow));
    // Covers columns 5 to 7, the width of the widest mouth style, so a mouth is drawn on the face
    // and not on the background.
    for (int x = kMouthX - 1; x <= kMouthX + 1; ++x) {
      EXPECT_TRUE(Filled(b, x, b.MouthRow)) << "mouth cell " << x;
    }
  }
  // Symmetry is not required of a beast, so seven pictures may be uneven. The exact count catches
  // an accidental change to one half of a mirrored picture.
  EXPECT_EQ(mirrored, 29);
}

// Every picture differs from every other one.
TEST(AvatarBeastsTest, ArtIsDistinct) {
  // The set compares the characters of all 14 rows, not pointers, so two separately written but
  // identical pictures would be caught.
  std::set<std::array<std::string_view, kSize>> seen;
  for (const Beast& b : Beasts()) EXPECT_TRUE(seen.insert(b.Art).second) << b.Name;
}

TEST(AvatarBeastsTest, NameHints) {
  const std::span<const NameHint> hints = NameHints();
  // 34 rows here and 34 different beasts further down together mean that no beast has two hint
  // rows.
  ASSERT_EQ(hints.size(), 34u);
  std::set<int> hinted;
  std::set<std::string_view> words;
  for (const NameHint& h : hints) {
    EXPECT_LT(h.Beast, kBeastCount);
    hinted.insert(h.Beast);
    EXPECT_FALSE(h.Words[0].empty());
    for (std::string_view w : h.Words) {
      if (!w.empty()) {
        // A word repeated in a later row could never take effect there, since rows are tried in
        // order and the earlier one would win. Empty places are skipped because many rows may have
        // them.
        EXPECT_TRUE(words.insert(w).second) << w;
      }
    }
  }
  // Beasts 13 (Flood dragon) and 35 have no hint row; every other one has.
  EXPECT_EQ(hinted.size(), 34u);
  EXPECT_FALSE(hinted.contains(13));
  EXPECT_FALSE(hinted.contains(35));
  // The fixed order: first and last rows, and the pig's five words.
  EXPECT_EQ(hints.front().Words[0], "swallow");
  EXPECT_EQ(hints.back().Words[0], "boar");
  // Index 32 gives beast 33, not 32, because beast 13 has no row. A hint's position and its beast
  // number must not be used interchangeably.
  EXPECT_EQ(hints[32].Words, (std::array<std::string_view, 5>{"pig", "piggy", "hog", "猪", "豕"}));
  EXPECT_EQ(hints[32].Beast, 33);
}

}  // namespace
}  // namespace larkspire::avatar

/*
 * Checks the avatar code from a raw name to the finished pixels. One group of tests normalises
 * names, hashes them and compares each Spec field with a draw recomputed by local copies of the
 * formulas; another builds Specs by hand and compares chosen grid cells or whole grids with
 * written-out pictures. The rest cover colours, backdrop wrap-around, repeatability and concurrent
 * use. The helpers at the top serve many tests, and Beasts() supplies the per-beast facts, so a
 * change to the hash, the draw numbers, the style weights or the drawing order shows up here as
 * failed literals.
 */
#include "avatar/avatar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "avatar/beasts.h"

namespace larkspire::avatar {

// GoogleTest finds this printer by argument-dependent lookup, which searches Color's own namespace
// and ignores the unnamed one below, so it has to stay outside that. The int{} conversions matter
// because a uint8_t streams as a character, not a number.
static void PrintTo(const Color& c, std::ostream* os) {
  *os << "rgba(" << int{c.R} << ", " << int{c.G} << ", " << int{c.B} << ", " << int{c.A} << ")";
}

namespace {

// The hash and generator, written out again so that the tests check
// the library against the formulas rather than against itself.
uint64_t Mix(uint64_t x) {
  // Unsigned arithmetic wraps modulo 2^64, which the formula relies on. Zero maps to zero, so
  // callers must not expect it to scramble a zero input.
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Expects a name that is already normalised and hashes its UTF-8 bytes in order. The loop variable
// is unsigned char so that bytes from 0x80 up are not sign-extended before the xor.
uint64_t SeedOf(std::string_view normalised) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : normalised) h = (h ^ c) * 0x100000001b3ULL;
  return Mix(h);
}

// Draw k is computed straight from the seed, not from the draw before it, so fields can be checked
// in any order. The tests use 1 sign, 2 variant, 3 backdrop, 4 body, 5 eyes, 6 mouth, 7 cheeks, 8
// marking and 9 accessory.
uint64_t DrawOf(uint64_t seed, uint64_t k) {
  return Mix(seed + k * 0x9e3779b97f4a7c15ULL);
}

// The beast the hash gives when no hint word applies.
int UnhintedBeast(uint64_t seed) {
  // The % and * operators group from the left, so this is (draw % 12) * 3 + draw % 3, which ranges
  // from 0 to 35. For "abc" the sign is 7 and the variant 1, giving 7 * 3 + 1 = 22.
  return static_cast<int>(DrawOf(seed, 1) % 12 * 3 + DrawOf(seed, 2) % 3);
}

// Rows of digits, one per cell value.
std::vector<std::string> Rows(const Grid& g) {
  // Turns a grid into text so that a failed comparison prints as a readable picture. It relies on
  // cell values being single digits, which holds for 0 to 8.
  std::vector<std::string> rows;
  for (int y = 0; y < kSize; ++y) {
    std::string row;
    for (int x = 0; x < kSize; ++x) row.push_back(static_cast<char>('0' + g[y * kSize + x]));
    rows.push_back(row);
  }
  return rows;
}

// Takes the column first and the row second, the reverse of Span's order, and does no range check.
uint8_t Cell(const Grid& g, int x, int y) {
  return g[static_cast<size_t>(y * kSize + x)];
}

// Uses literals only, without the local Mix and DrawOf, so it still catches a change made to the
// library and the helpers alike. Any intended change to the hash, draws or tables needs new
// numbers here.
TEST(AvatarTest, WorkedExampleABC) {
  const Spec s = FromName("abc");
  EXPECT_EQ(s.Seed, 0x0dd490490804b508ULL);
  EXPECT_EQ(s.Sign, 7);
  EXPECT_EQ(s.Variant, 1);
  EXPECT_EQ(s.Beast, 22);  // Goose
  EXPECT_EQ(s.Backdrop, 2);
  EXPECT_EQ(s.Body, Opaque(0xF4E8D6));
  EXPECT_EQ(s.Accent, Opaque(0xD9B37A));
  EXPECT_EQ(s.Second, Color{});
  EXPECT_EQ(s.Eyes, 3);
  EXPECT_EQ(s.Mouth, 0);  // the Goose's fixed mouth
  EXPECT_EQ(s.Cheeks, 1);
  EXPECT_EQ(s.Marking, 0);
  EXPECT_EQ(s.Accessory, 0);
  EXPECT_EQ(s.BackdropColor(), Opaque(0x5C4D7A));
  EXPECT_EQ(Beasts()[s.Beast].Name, "Goose");
}

TEST(AvatarTest, NormalizeName) {
  struct Case {
    std::string name;
    std::string in;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"empty", "", ""},
      {"blanks only", " \t\n ", ""},
      {"ASCII capitals and blanks", "  My-Repo_2 \t", "my-repo_2"},
      {"inner blanks stay", "Big  Dragon", "big  dragon"},
      {"Latin letters beyond ASCII", "ÄÖÜ Ærø", "äöü ærø"},
      {"Greek, simple mapping (no final sigma)", "ΣΟΦΙΑΣ", "σοφιασ"},
      {"Cyrillic", "ПРОЕКТ", "проект"},
      {"dotted capital I maps to plain i", "İ", "i"},
      {"characters without case stay", "龙 🐉 123", "龙 🐉 123"},
      {"Unicode white space is trimmed", "\u3000\u00A0Name\u2003", "name"},
      {"an invalid byte becomes U+FFFD",
       "A\xff"
       "B",
       "a\uFFFDb"},
      {"a truncated sequence becomes one U+FFFD per byte", "X\xE9\x80", "x\uFFFD\uFFFD"},
      {"a real U+FFFD stays", "\uFFFD", "\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NormalizeName(c.in), c.want);
  }
}

TEST(AvatarTest, SameSpecAsNormalisedName) {
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"  ABC  ", "abc"},
      {"\tLarkSpire\n", "larkspire"},
      {"My Big RAT", "my big rat"},
      {"ÉCOLE", "école"},
  };
  // "My Big RAT" holds a hint word, so this pair also shows that hints are looked up in the
  // normalised name. The second check shows that a hint changes the beast but leaves the seed as
  // the plain hash of the whole name.
  for (const auto& [raw, norm] : pairs) {
    SCOPED_TRACE(raw);
    EXPECT_EQ(FromName(raw), FromName(norm));
    EXPECT_EQ(FromName(raw).Seed, SeedOf(norm));
  }
}

TEST(AvatarTest, SeedIsTheMixedHashOfTheNormalisedName) {
  // "\xff" is hashed as the three UTF-8 bytes of U+FFFD, not as the raw byte.
  for (std::string name : {"", "a", "abc", "larkspire", "鼠标", "x y z", "\xff"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(FromName(name).Seed, SeedOf(NormalizeName(name)));
  }
}

TEST(AvatarTest, NameHints) {
  struct Case {
    std::string name;
    std::optional<int> beast;  // nullopt: no hint, the hash decides
  };
  // An ASCII hint counts only where neither neighbour is a letter, a digit or an underscore; a
  // hyphen, dot, blank or end of text separates words. In "tape-ape" the match at index 1 follows
  // a "t" and is rejected, then the one at index 5 follows a hyphen and counts.
  const std::vector<Case> cases = {
      {"rat", 1},
      {"Rat", 1},
      {"my-rat-app", 1},
      {"rat.js", 1},
      {"the rat", 1},
      {"mouse", 1},
      {"pirate", std::nullopt},  // inside a longer word
      {"rats", std::nullopt},    // followed by a letter
      {"rat2", std::nullopt},    // digits are word bytes
      {"2rat", std::nullopt},
      {"rat_tool", std::nullopt},  // '_' is a word byte
      {"tiger_rat", std::nullopt},
      {"ab鼠cd", 1},  // a Chinese word counts anywhere
      {"鼠", 1},
      {"tape-ape", 26},  // the first occurrence is inside "tape"; the search goes on
      {"steel", std::nullopt},
      {"then", std::nullopt},
      {"box", std::nullopt},
      {"ox", 3},
      {"cow", 3},
      {"wolf and rat", 1},  // the earlier hint row wins, whatever the order in the name
      {"rat and wolf", 1},
      {"dog bat", 2},
      {"big dragon", 12},
      {"flood dragon", 12},  // the Flood dragon has no hint of its own
      {"fish", 14},
      {"eel", 15},
      {"worm", 17},
      {"lamb", 21},
      {"狢", 24},
      {"hen", 28},
      {"hog", 33},
      {"猪", 33},
      {"㺄", 34},
      {"boar", 34},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Spec s = FromName(c.name);
    // Without a hint the beast must equal the hashed one exactly, so a wrong hint cannot pass
    // unnoticed unless it happens to name the same beast. Sign and Variant must agree with a
    // hinted beast too: 34 gives sign 11 and variant 1.
    const int want = c.beast ? *c.beast : UnhintedBeast(s.Seed);
    EXPECT_EQ(s.Beast, want);
    EXPECT_EQ(s.Sign, want / 3);
    EXPECT_EQ(s.Variant, want % 3);
  }
}

// Every field of the Spec follows its draw, for many names.
TEST(AvatarTest, FieldsFollowTheDraws) {
  // Repeated entries act as weights: eye style 0 fills 4 of 11 places, style 4 only one. The mouth
  // list has no 0, so a drawn mouth is always visible, and style 0 comes only from a beast's fixed
  // mouth. Changing a list's length changes the modulus used below as well.
  constexpr uint8_t eyes[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 4};
  constexpr uint8_t mouths[] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4};
  constexpr uint8_t cheeks[] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2};
  constexpr uint8_t markings[] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 3};
  constexpr uint8_t accessories[] = {0, 0, 0, 0, 0, 1, 1, 2, 3};
  const Color tones[] = {Opaque(0xFAF9F5), Opaque(0xF4E8D6), Opaque(0xE9EEF1)};
  std::set<int> beasts;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "repo-" + std::to_string(i);
    SCOPED_TRACE(name);
    const Spec s = FromName(name);
    const uint64_t seed = SeedOf(name);
    ASSERT_EQ(s.Seed, seed);
    const Beast& b = Beasts()[s.Beast];
    beasts.insert(s.Beast);
    EXPECT_EQ(s.Beast, UnhintedBeast(seed));
    EXPECT_EQ(s.Backdrop, DrawOf(seed, 3) % 12);
    EXPECT_EQ(s.Body, tones[DrawOf(seed, 4) % 3]);
    EXPECT_EQ(s.Accent, b.Accent);
    EXPECT_EQ(s.Second, b.Second);
    EXPECT_EQ(s.Eyes, eyes[DrawOf(seed, 5) % 11]);
    // A fixed mouth replaces the drawn one. As each draw has its own number, skipping draw 6 here
    // shifts none of the later fields.
    EXPECT_EQ(s.Mouth, b.Mouth == kMouthDrawn ? mouths[DrawOf(seed, 6) % 10] : b.Mouth);
    EXPECT_EQ(s.Cheeks, cheeks[DrawOf(seed, 7) % 10]);
    EXPECT_EQ(s.Marking, b.NoMarking ? 0 : markings[DrawOf(seed, 8) % 10]);
    const uint8_t accessory = accessories[DrawOf(seed, 9) % 9];
    // Glasses start two rows above the eye row, and a beast with eyes above row 3 gets the collar
    // instead. Only the Crab, with eye row 2, meets that condition.
    EXPECT_EQ(s.Accessory, accessory == 3 && b.EyeRow < 3 ? 2 : accessory);
  }
  // The 2000 names are fixed, so this outcome is the same on each run; it would need another look
  // if the name pattern or count changed.
  EXPECT_EQ(beasts.size(), static_cast<size_t>(kBeastCount)) << "every beast comes up";
}

TEST(AvatarTest, EmptyNameGivesACompleteSpec) {
  const Spec s = FromName("");
  // With no bytes to hash the loop in SeedOf does not run, leaving just the mixed start value.
  EXPECT_EQ(s.Seed, Mix(0xcbf29ce484222325ULL));
  EXPECT_EQ(s.Beast, UnhintedBeast(s.Seed));
  EXPECT_EQ(s.Beast, s.Sign * 3 + s.Variant);
  EXPECT_EQ(s.Body.A, 255);
  EXPECT_EQ(s.Accent, Beasts()[s.Beast].Accent);
  EXPECT_EQ(FromName("   "), s);
  const Image img = Render(s);
  int opaque = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) opaque += img.At(x, y).A == 255;
  }
  EXPECT_GT(opaque, 40);
}

// Names of one hinted beast: "<word> 0", "<word> 1", ...
std::vector<Spec> SpecsOf(const std::string& word, int count) {
  // The blank ends the hint word, so the hint still applies, while the number changes the seed and
  // with it the other fields. Joined directly, as in "rat2", the digit would cancel the hint.
  std::vector<Spec> specs;
  for (int i = 0; i < count; ++i) specs.push_back(FromName(word + " " + std::to_string(i)));
  return specs;
}

TEST(AvatarTest, CrabNeverWearsGlasses) {
  int glassesDrawn = 0;
  for (const Spec& s : SpecsOf("crab", 500)) {
    ASSERT_EQ(s.Beast, 4);
    EXPECT_NE(s.Accessory, 3);
    // Index 8 is the last of the nine accessory entries and the only one holding 3. Counting these
    // names proves that the replacement really happened and that the loop did not pass merely
    // because no glasses came up.
    if (DrawOf(s.Seed, 9) % 9 == 8) {  // the draw picked the glasses
      ++glassesDrawn;
      EXPECT_EQ(s.Accessory, 2);
    }
  }
  EXPECT_GT(glassesDrawn, 0);
  // Other beasts keep them.
  int glasses = 0;
  for (const Spec& s : SpecsOf("rat", 500)) glasses += s.Accessory == 3;
  EXPECT_GT(glasses, 0);
}

TEST(AvatarTest, SomeBeastsNeverShowAMarking) {
  // Tiger, Leopard, Flood dragon (found through the hash), Fish, Earthworm.
  std::vector<Spec> specs;
  for (const char* word : {"tiger", "leopard", "fish", "worm"}) {
    for (const Spec& s : SpecsOf(word, 200)) specs.push_back(s);
  }
  // Beast 13 has no hint word, so names are tried until the hash lands on it, roughly one in 36.
  // The four hinted words give 800 Specs and this loop adds up to 200; the bound on i ends the
  // search if the beast stops appearing.
  for (int i = 0; specs.size() < 1000 && i < 100000; ++i) {
    const Spec s = FromName("flood-" + std::to_string(i));
    if (s.Beast == 13) specs.push_back(s);
  }
  int drawnMarkings = 0;
  for (const Spec& s : specs) {
    SCOPED_TRACE(int{s.Beast});
    EXPECT_TRUE(Beasts()[s.Beast].NoMarking);
    EXPECT_EQ(s.Marking, 0);
    // Places 5 to 9 of the marking list hold non-zero styles, so these are names whose marking was
    // suppressed by the beast.
    drawnMarkings += DrawOf(s.Seed, 8) % 10 >= 5;
  }
  EXPECT_GT(drawnMarkings, 0);
}

TEST(AvatarTest, FixedMouths) {
  struct Case {
    std::string word;
    int mouth;
  };
  for (const Case& c : std::vector<Case>{
           {"goose", 0}, {"rat", 2}, {"crab", 2}, {"ox", 0}, {"snake", 0}, {"eel", 2}}) {
    SCOPED_TRACE(c.word);
    for (const Spec& s : SpecsOf(c.word, 100)) EXPECT_EQ(s.Mouth, c.mouth);
  }
  // Mouth style 0 draws nothing: the Goose's mouth row keeps its art.
  Spec goose = FromName("goose");
  // The Goose's mouth row is 9, and mouth styles colour cells in that row and the one below, hence
  // the two rows checked for the mouth colour 6.
  goose.Cheeks = 0;
  goose.Accessory = 0;
  const Grid g = RenderGrid(goose);
  for (int x = 0; x < kSize; ++x) {
    EXPECT_NE(Cell(g, x, 9), 6) << x;
    EXPECT_NE(Cell(g, x, 10), 6) << x;
  }
}

// The fixed Rat with dot eyes and the straight mouth, cell by cell.
TEST(AvatarTest, RenderGridRat) {
  Spec s;
  s.Beast = 1;
  s.Eyes = 0;
  s.Mouth = 2;
  // The dot for the eye at (4, 6) covers columns 3 and 4 in rows 5 and 6, with the highlight at
  // its top left. At (2, 10) the body turns to shade because (2, 11) is empty; row 12 is shaded
  // throughout since row 13 is blank.
  const std::vector<std::string> want = {
      "00000000000000",  //
      "00110000001100",  // ears
      "00110000001100",  //
      "00111111111100",  // head top: marking 0 draws nothing
      "00111111111100",  //
      "00175111751100",  // eyes with their highlights
      "00155111551100",  //
      "00111111111100",  //
      "06611133111660",  // whiskers over the nose row
      "00111155111100",  //
      "00211666111200",  // mouth; shade where nothing is below
      "00021111112000",  //
      "00002222220000",  //
      "00000000000000",
  };
  EXPECT_EQ(Rows(RenderGrid(s)), want);
}

// The fixed Crab with arc eyes, cheeks, the side marking and the bow.
TEST(AvatarTest, RenderGridCrab) {
  Spec s;
  s.Beast = 4;
  s.Eyes = 1;
  s.Mouth = 2;
  s.Cheeks = 1;
  s.Marking = 3;
  s.Accessory = 1;
  // This picture also fixes the drawing order. The right eye's arc would be dark at (9, 2), (10,
  // 1) and (11, 2), but the bow comes later and leaves its accent colour at (9, 2) and (11, 2).
  // The cheeks sit in row 7, one above the mouth row 8.
  const std::vector<std::string> want = {
      "00000000000000",  //
      "00350000035300",  // eye arcs, bow
      "00515000031300",  //
      "00111111111100",  // head top
      "01131111113110",  // marking 3 one row below the head top
      "03111111111130",  //
      "03111111111130",  //
      "02331111113320",  // cheeks
      "00211666111200",  // mouth
      "00021111112000",  //
      "00002222220000",  //
      "00000000000000",  //
      "00000000000000",  //
      "00000000000000",
  };
  EXPECT_EQ(Rows(RenderGrid(s)), want);
}

// One drawing check: each listed cell must hold value once everything is drawn. Cells not listed
// are left unchecked, so a case can focus on a single step.
struct CellCase {
  std::string name;
  Spec spec;
  std::vector<std::pair<int, int>> cells;
  uint8_t value;
};

// Builds a Spec without a name, which allows combinations FromName does not produce, such as a
// Crab with glasses. Sign, Variant, Seed and the colours keep their defaults, so drawing has to go
// by Beast alone.
Spec Make(int beast, uint8_t eyes, uint8_t mouth, uint8_t cheeks, uint8_t marking,
          uint8_t accessory) {
  Spec s;
  s.Beast = static_cast<uint8_t>(beast);
  s.Eyes = eyes;
  s.Mouth = mouth;
  s.Cheeks = cheeks;
  s.Marking = marking;
  s.Accessory = accessory;
  return s;
}

// The row comes first and both column ends are included: Span(6, 3, 5) is (3, 6), (4, 6), (5, 6).
std::vector<std::pair<int, int>> Span(int y, int x0, int x1) {
  std::vector<std::pair<int, int>> cells;
  for (int x = x0; x <= x1; ++x) cells.emplace_back(x, y);
  return cells;
}

std::vector<std::pair<int, int>> Join(std::vector<std::vector<std::pair<int, int>>> parts) {
  std::vector<std::pair<int, int>> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Drawing steps: each case lists cells that must hold one value.
TEST(AvatarTest, DrawingSteps) {
  // Later steps paint over earlier ones, so each case picks styles that leave its cells visible.
  // The eye mask is tested with arc eyes, which cover (4, 5), (3, 6) and (5, 6) and leave the mask
  // showing at (3, 5), (5, 5) and (4, 6). For the Earthworm, the mouth replaces the ring in row 8
  // at columns 5 to 7.
  const std::vector<CellCase> cases = {
      // Eyes of the Rat, at (4, 6) and (9, 6).
      {"eye dot", Make(1, 0, 0, 0, 0, 0), {{4, 5}, {3, 6}, {4, 6}, {9, 5}, {8, 6}, {9, 6}}, 5},
      {"eye dot highlight", Make(1, 0, 0, 0, 0, 0), {{3, 5}, {8, 5}}, 7},
      {"eye arc", Make(1, 1, 0, 0, 0, 0), {{3, 6}, {4, 5}, {5, 6}, {8, 6}, {9, 5}, {10, 6}}, 5},
      {"eye line", Make(1, 2, 0, 0, 0, 0), Join({Span(6, 3, 5), Span(6, 8, 10)}), 5},
      {"wink: dot left", Make(1, 3, 0, 0, 0, 0), {{4, 5}, {3, 6}, {4, 6}}, 5},
      {"wink: line right", Make(1, 3, 0, 0, 0, 0), Span(6, 8, 10), 5},
      {"wink: one highlight", Make(1, 3, 0, 0, 0, 0), {{3, 5}}, 7},
      {"eye tall",
       Make(1, 4, 0, 0, 0, 0),
       {{4, 5}, {3, 6}, {4, 6}, {3, 7}, {4, 7}, {8, 7}, {9, 7}},
       5},
      {"eye tall highlight", Make(1, 4, 0, 0, 0, 0), {{3, 5}, {8, 5}}, 7},
      // Mouths of the Rat, at row 10.
      {"mouth 1", Make(1, 0, 1, 0, 0, 0), {{5, 10}, {6, 11}, {7, 10}}, 6},
      {"mouth 3 as 1", Make(1, 0, 3, 0, 0, 0), {{5, 10}, {6, 11}, {7, 10}}, 6},
      {"mouth 4", Make(1, 0, 4, 0, 0, 0), Span(10, 5, 7), 6},
      {"mouth 4 tongue", Make(1, 0, 4, 0, 0, 0), {{6, 11}}, 8},
      // Cheeks one row above the mouth.
      {"cheeks 1", Make(1, 0, 0, 1, 0, 0), Join({Span(9, 2, 3), Span(9, 10, 11)}), 3},
      {"cheeks 2", Make(1, 0, 0, 2, 0, 0), {{2, 9}, {3, 10}, {10, 9}, {11, 10}}, 3},
      // Markings at the head top: row 3 for the Rat, row 2 for the Swallow.
      {"marking 1", Make(1, 0, 0, 0, 1, 0), {{6, 3}, {7, 3}}, 3},
      {"marking 2", Make(1, 0, 0, 0, 2, 0), Span(3, 5, 8), 3},
      {"marking 3", Make(1, 0, 0, 0, 3, 0), {{3, 4}, {10, 4}}, 3},
      {"marking on the Swallow's cap", Make(0, 0, 0, 0, 2, 0), Span(2, 5, 8), 3},
      // Accessories.
      {"bow", Make(1, 0, 0, 0, 0, 1), {{9, 1}, {11, 1}, {9, 2}, {11, 2}}, 3},
      {"bow knot", Make(1, 0, 0, 0, 0, 1), {{10, 1}}, 5},
      {"collar", Make(1, 0, 0, 0, 0, 2), Span(12, 4, 9), 3},
      {"glasses", Make(1, 0, 0, 0, 0, 3),
       Join({Span(4, 2, 5),
             Span(7, 2, 5),
             Span(4, 7, 10),
             Span(7, 7, 10),
             {{2, 5}, {5, 5}, {2, 6}, {5, 6}, {7, 5}, {10, 5}, {7, 6}, {10, 6}},
             Span(5, 6, 7)}),
       6},
      {"glasses on the Crab if asked directly", Make(4, 0, 0, 0, 0, 3),
       Join({Span(0, 1, 4), Span(3, 1, 4), Span(0, 8, 11), Span(3, 8, 11), Span(1, 5, 8)}), 6},
      // Back extras.
      {"eye mask (Raccoon dog)",
       Make(6, 1, 0, 0, 0, 0),
       {{3, 5}, {5, 5}, {4, 6}, {8, 5}, {10, 5}},
       4},
      {"face patch (Ape)", Make(26, 2, 0, 0, 0, 0),
       Join({Span(5, 4, 9), Span(7, 4, 9), Span(8, 4, 9)}), 3},
      {"stripes (Tiger)",
       Make(7, 1, 0, 0, 0, 0),
       {{3, 4}, {3, 5}, {6, 4}, {7, 4}, {10, 4}, {10, 5}},
       6},
      {"spots (Leopard)", Make(8, 1, 0, 0, 0, 0), {{3, 5}, {10, 5}, {3, 9}, {10, 9}}, 6},
      {"scales (Fish)",
       Make(14, 1, 0, 0, 0, 0),
       {{4, 7}, {9, 7}, {3, 8}, {5, 8}, {8, 8}, {10, 8}},
       3},
      {"whiskers (Dragon)", Make(12, 1, 0, 0, 0, 0), {{1, 8}, {2, 8}, {11, 8}, {12, 8}}, 6},
      {"curls (Sheep)", Make(21, 1, 0, 0, 0, 0), {{3, 2}, {6, 2}, {9, 2}, {2, 4}, {11, 4}}, 3},
      {"brows (Eagle)", Make(23, 1, 0, 0, 0, 0), Join({Span(4, 2, 5), Span(4, 8, 11)}), 6},
      {"rings (Earthworm)", Make(17, 1, 0, 0, 0, 0),
       Join({Span(4, 5, 8), Span(6, 3, 10), Span(8, 4, 9)}), 3},
      {"rings under the mouth", Make(17, 1, 2, 0, 0, 0), Span(8, 5, 7), 6},
      // Front extras.
      {"fangs (Bat)", Make(2, 1, 2, 0, 0, 0), {{5, 9}, {6, 9}, {7, 9}, {8, 9}}, 6},
      {"tusks (Boar)", Make(34, 1, 0, 0, 0, 0), {{5, 11}, {8, 11}}, 7},
      {"tongue (Snake)", Make(16, 1, 0, 0, 0, 0), {{6, 9}, {6, 10}}, 8},
      // The beast row is Beast mod 36.
      {"beast 37 is the Rat", Make(37, 0, 0, 0, 0, 0), {{1, 8}, {2, 8}, {11, 8}, {12, 8}}, 6},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Grid g = RenderGrid(c.spec);
    for (auto [x, y] : c.cells) {
      EXPECT_EQ(Cell(g, x, y), c.value) << "cell (" << x << ", " << y << ")";
    }
  }
}

// Style numbers outside the tables draw nothing: only the art, its shade
// and the beast's extras remain.
TEST(AvatarTest, UnknownStylesDrawNothing) {
  const std::vector<std::string> want = {
      "00000000000000", "00110000001100", "00110000001100", "00111111111100", "00111111111100",
      "00111111111100", "00111111111100", "00111111111100", "06611133111660", "00111155111100",
      "00211111111200", "00021111112000", "00002222220000", "00000000000000",
  };
  EXPECT_EQ(Rows(RenderGrid(Make(1, 9, 9, 9, 9, 9))), want);
}

// Marking head top: the first row whose columns 6 and 7 are both filled,
// extras included; the Hedgehog's spines start at row 2.
TEST(AvatarTest, HeadTop) {
  struct Case {
    int beast;
    int top;
  };
  // Marking 1 colours just columns 6 and 7 of the head top, which makes that row visible in the
  // grid. The Rabbit's 5 means that in each row above at least one of those two columns is empty.
  for (const Case& c : std::vector<Case>{{1, 3}, {0, 2}, {9, 2}, {10, 5}, {4, 3}, {21, 1}}) {
    SCOPED_TRACE(c.beast);
    const Grid g = RenderGrid(Make(c.beast, 0, 0, 0, 1, 0));
    EXPECT_EQ(Cell(g, 6, c.top), 3);
    EXPECT_EQ(Cell(g, 7, c.top), 3);
    for (int y = 0; y < c.top; ++y) {
      EXPECT_FALSE(Cell(g, 6, y) == 3 && Cell(g, 7, y) == 3) << "row " << y;
    }
  }
}

TEST(AvatarTest, ShadeColours) {
  struct Case {
    uint32_t body;
    Color shade;
  };
  // The expected values fit a blend of 84% body and 16% of the dark colour 0x2B2F36, rounded per
  // channel. For the first red channel, 250 * 0.84 + 43 * 0.16 = 216.88, which gives 217.
  const std::vector<Case> cases = {
      {0xFAF9F5, Color{217, 217, 214, 255}},
      {0xF4E8D6, Color{212, 202, 188, 255}},
      {0xE9EEF1, Color{203, 207, 211, 255}},
  };
  for (const Case& c : cases) {
    Spec s = Make(1, 0, 0, 0, 0, 0);
    s.Body = Opaque(c.body);
    const Image img = Render(s);
    EXPECT_EQ(img.At(5, 12), c.shade);        // shade
    EXPECT_EQ(img.At(5, 4), Opaque(c.body));  // body
  }
  // The shade keeps the body's alpha.
  Spec s = Make(1, 0, 0, 0, 0, 0);
  s.Body = Color{250, 249, 245, 128};
  // Alpha is straight, so halving it must leave red, green and blue as in the first case above.
  EXPECT_EQ(Render(s).At(5, 12), (Color{217, 217, 214, 128}));
}

TEST(AvatarTest, RenderColours) {
  Spec s = FromName("raccoon");
  ASSERT_EQ(s.Beast, 6);
  s.Eyes = 0;
  s.Mouth = 4;
  s.Cheeks = 1;
  s.Accessory = 1;  // glasses would cover the whole eye mask
  const Grid g = RenderGrid(s);
  const Image img = Render(s);
  // The shade is read from the picture itself, so this test only shows that cells of value 2 share
  // one colour; ShadeColours checks the colour as such.
  const Color shade = Render(s).At(5, 11);
  const Color want[] = {Color{},          s.Body,           shade,
                        s.Accent,         s.Second,         Opaque(0x2B2F36),
                        Opaque(0x574B52), Opaque(0xFFFFFF), Opaque(0xD97A8A)};
  std::set<int> values;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const uint8_t v = Cell(g, x, y);
      // An ASSERT rather than an EXPECT, because v indexes the nine-entry want array just below.
      ASSERT_LE(v, 8);
      values.insert(v);
      EXPECT_EQ(img.At(x, y), want[v]) << "(" << x << ", " << y << ") value " << int{v};
    }
  }
  EXPECT_EQ(values.size(), 9u) << "every value shows up in this picture";
  EXPECT_EQ(s.Second, Opaque(0x8A8F98));
}

TEST(AvatarTest, BackdropColor) {
  const uint32_t backdrops[] = {0x3D5A80, 0x4C6B8A, 0x5C4D7A, 0x2F5F66, 0x4A5568, 0x3F4D7A,
                                0x5A4A62, 0x355C7D, 0x6B5570, 0x2E4D5C, 0x5F4F56, 0x5D5560};
  // Runs past the twelve rows to cover the wrap-around: 12 gives row 0 again and 29 gives row 5.
  for (int i = 0; i < 30; ++i) {
    Spec s;
    s.Backdrop = static_cast<uint8_t>(i);
    EXPECT_EQ(s.BackdropColor(), Opaque(backdrops[i % 12])) << i;
  }
}

TEST(AvatarTest, RenderIsDeterministic) {
  for (std::string name : {"abc", "larkspire", "", "rat", "鼠标"}) {
    const Spec s = FromName(name);
    EXPECT_EQ(Render(s), Render(s)) << name;
    EXPECT_EQ(Render(FromName(name)), Render(s)) << name;
  }
}

TEST(AvatarTest, SafeFromManyThreads) {
  std::vector<Image> want;
  for (int i = 0; i < 200; ++i) want.push_back(Render(FromName("t" + std::to_string(i))));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while threads are running; want and
    // mismatches are shared by reference. want is finished before the first thread starts and only
    // read afterwards, and each thread writes its own element of mismatches, so no lock is needed.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (Render(FromName("t" + std::to_string(i))) != want[static_cast<size_t>(i)]) {
          ++mismatches[static_cast<size_t>(t)];
        }
      }
    });
  }
  // Joining first makes the threads' counts visible here and keeps the vectors alive until the
  // last thread is done with them.
  for (std::thread& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace larkspire::avatar

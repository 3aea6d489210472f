/*
 * Turns a name into a small pixel picture of a beast, the same picture each time for the same
 * name. FromName normalises the name, hashes it to a seed and fills a Spec from numbered draws,
 * unless a word in the name decides the beast. RenderGrid paints that beast on a Canvas of cell
 * values, layer over layer, from the art and its shading to the accessory. Render runs RenderGrid
 * and maps each cell value through a palette to four bytes of colour.
 */
#include "avatar/avatar.h"

#include <unicode/uchar.h>

#include <optional>

#include "avatar/beasts.h"
#include "base/strings.h"

namespace larkspire::avatar {
namespace {

// Fixed tables; an entry is picked by a draw modulo the table's length.
constexpr Color kBodyTones[] = {Opaque(0xFAF9F5), Opaque(0xF4E8D6), Opaque(0xE9EEF1)};
// Repeated entries act as weights: four of the 11 entries are 0, so about 4 names in 11 get style
// 0. Adding, removing or reordering entries changes the avatars of existing names; this holds for
// the tables below too.
constexpr uint8_t kEyeStyles[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 4};
// Styles 1 and 3 draw the same shape in DrawMouth, so that shape takes 5 of the 10 entries.
constexpr uint8_t kMouthStyles[] = {1, 1, 1, 2, 2, 2, 3, 3, 4, 4};
constexpr uint8_t kCheekStyles[] = {0, 0, 0, 0, 0, 1, 1, 1, 2, 2};
constexpr uint8_t kMarkingStyles[] = {0, 0, 0, 0, 0, 1, 1, 2, 2, 3};
constexpr uint8_t kAccessories[] = {0, 0, 0, 0, 0, 1, 1, 2, 3};
constexpr uint32_t kBackdrops[] = {0x3D5A80, 0x4C6B8A, 0x5C4D7A, 0x2F5F66, 0x4A5568, 0x3F4D7A,
                                   0x5A4A62, 0x355C7D, 0x6B5570, 0x2E4D5C, 0x5F4F56, 0x5D5560};

template <typename T, size_t N>
constexpr T Pick(const T (&table)[N], uint64_t draw) {
  // The remainder is below N, so the index stays inside the table. A draw of 28 on kEyeStyles
  // gives 28 % 11 = 6, which holds style 1.
  return table[draw % N];
}

// Cell values.
enum : uint8_t {
  // Each value is the index of its colour in Render's palette, so the two must change together.
  // kEmpty must stay 0 because a new Canvas is filled with zeros.
  kEmpty = 0,
  kBody = 1,
  kShade = 2,
  kAccent = 3,
  kSecond = 4,
  kDark = 5,
  kMauve = 6,
  kWhite = 7,
  kPink = 8,
};

constexpr Color kDarkColor = Opaque(0x2B2F36);
constexpr Color kMauveColor = Opaque(0x574B52);
constexpr Color kWhiteColor = Opaque(0xFFFFFF);
constexpr Color kPinkColor = Opaque(0xD97A8A);
constexpr float kShadeMix = 0.16f;

constexpr uint8_t kAccessoryCollar = 2;
constexpr uint8_t kAccessoryGlasses = 3;

// The SplitMix64 finaliser.
constexpr uint64_t Mix64(uint64_t x) {
  // Each step can be undone (the multipliers are odd and the arithmetic wraps at 64 bits), so two
  // different inputs never give the same output.
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

// 64-bit FNV-1a of the bytes of s.
constexpr uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : s) {
    // Without the cast, a byte of 0x80 or above could be a negative char, and its sign extension
    // would flip the upper bits of h.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// The k-th output of a SplitMix64 generator started at seed.
constexpr uint64_t Draw(uint64_t seed, uint64_t k) {
  // A draw does not depend on the ones before it, so FromName can leave out draws 1, 2 or 6
  // without shifting the others.
  return Mix64(seed + k * 0x9e3779b97f4a7c15ULL);
}

// Appends r as one to four UTF-8 bytes, with six bits of r in each byte after the first. For 0xE9
// the first byte is 0xC0 | 3 = 0xC3 and the second 0x80 | 0x29 = 0xA9. The caller must pass a
// valid code point.
void AppendUtf8(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

// Bytes of non-ASCII characters do not count, so LatinWord sees a boundary next to such a
// character.
constexpr bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// word occurs in name with no word byte directly before or after it.
bool LatinWord(std::string_view name, std::string_view word) {
  // The search goes on after a match inside a longer word. For "cat" in "concat cat", the match at
  // 3 fails because "n" stands before it, and the one at 7 succeeds.
  for (size_t pos = name.find(word); pos != std::string_view::npos;
       pos = name.find(word, pos + 1)) {
    const size_t end = pos + word.size();
    const bool before = pos == 0 || !IsWordByte(name[pos - 1]);
    const bool after = end == name.size() || !IsWordByte(name[end]);
    if (before && after) return true;
  }
  return false;
}

bool IsAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The beast a word of the normalised name asks for: the first hint row with a
// matching word.
std::optional<uint8_t> HintedBeast(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const NameHint& hint : NameHints()) {
    for (std::string_view word : hint.Words) {
      if (word.empty()) continue;
      // A word with non-ASCII characters may match anywhere in the name, which suits scripts
      // written without spaces; an ASCII word needs a boundary on both sides.
      if (LatinWord(name, word) || (!IsAscii(word) && name.find(word) != std::string_view::npos)) {
        return hint.Beast;
      }
    }
  }
  return std::nullopt;
}

// Each of red, green and blue: the integer part of (1 - t) * a + t * b + 0.5
// in single precision; a's alpha. (The library builds with -ffp-contract=off
// so that no fused multiply-add changes a rounding.)
Color MixColor(Color a, Color b, float t) {
  // Adding 0.5 before the truncating cast rounds to the nearest integer: x = 250, y = 43 and t =
  // 0.16 give 210 + 6.88 + 0.5, cut to 217. t must lie between 0 and 1 to keep the sum within a
  // byte.
  auto channel = [t](uint8_t x, uint8_t y) {
    const float keep = 1.0f - t;
    const float left = keep * static_cast<float>(x);
    const float right = t * static_cast<float>(y);
    const float sum = left + right;
    return static_cast<uint8_t>(sum + 0.5f);
  };
  return Color{channel(a.R, b.R), channel(a.G, b.G), channel(a.B, b.B), a.A};
}

// Every drawing step writes through here; a cell outside the grid is skipped.
class Canvas {
 public:
  void Put(int x, int y, uint8_t v) {
    if (x < 0 || x >= kSize || y < 0 || y >= kSize) return;
    grid_[static_cast<size_t>(y * kSize + x)] = v;
  }
  // Unlike Put, this does not check its arguments: x and y must lie within the grid.
  uint8_t At(int x, int y) const { return grid_[static_cast<size_t>(y * kSize + x)]; }
  void Row(int y, int x0, int x1, uint8_t v) {
    // Both ends are included, and nothing is drawn when x1 is less than x0.
    for (int x = x0; x <= x1; ++x) Put(x, y, v);
  }
  const Grid& grid() const { return grid_; }

 private:
  Grid grid_{};
};

void DrawArt(Canvas& c, const Beast& beast) {
  for (int y = 0; y < kSize; ++y) {
    const std::string_view row = beast.Art[static_cast<size_t>(y)];
    // Columns beyond the end of a short row stay empty, as do cells with a character the switch
    // does not list.
    for (int x = 0; x < kSize && x < static_cast<int>(row.size()); ++x) {
      switch (row[static_cast<size_t>(x)]) {
        case '#':
          c.Put(x, y, kBody);
          break;
        case 'a':
          c.Put(x, y, kAccent);
          break;
        case 'd':
          c.Put(x, y, kDark);
          break;
        case 'p':
          c.Put(x, y, kSecond);
          break;
        default:
          break;
      }
    }
  }
}

// A body cell with an empty cell directly below turns to shade; row 13 never.
void ApplyShade(Canvas& c) {
  // Stopping one row early keeps At(x, y + 1) inside the grid. A shaded cell is not empty, so
  // shade does not spread upwards.
  for (int y = 0; y < kSize - 1; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (c.At(x, y) == kBody && c.At(x, y + 1) == kEmpty) c.Put(x, y, kShade);
    }
  }
}

void DrawBackExtras(Canvas& c, const Beast& b) {
  // Extras is a bit set, so several blocks may run for one beast; where they meet, the later one
  // wins.
  const uint16_t e = b.Extras;
  if (e & extra::kEyeMask) {
    for (int x : {static_cast<int>(b.EyeLeftX), static_cast<int>(b.EyeRightX)}) {
      // The patch is 3 cells wide and 2 high. A dot eye later covers columns x - 1 and x, which
      // leaves column x + 1 of the patch visible.
      c.Row(b.EyeRow - 1, x - 1, x + 1, kSecond);
      c.Row(b.EyeRow, x - 1, x + 1, kSecond);
    }
  }
  if (e & extra::kFacePatch) {
    for (int y = 5; y <= 8; ++y) c.Row(y, 4, 9, kAccent);
  }
  if (e & extra::kStripes) {
    // Only the first element spells out std::pair; the type of the whole list is deduced from it.
    for (auto [x, y] : {std::pair{3, 4}, {3, 5}, {6, 4}, {7, 4}, {10, 4}, {10, 5}}) {
      c.Put(x, y, kMauve);
    }
  }
  if (e & extra::kSpots) {
    for (auto [x, y] : {std::pair{3, 5}, {10, 5}, {3, 9}, {10, 9}}) c.Put(x, y, kMauve);
  }
  if (e & extra::kScales) {
    for (auto [x, y] : {std::pair{4, 7}, {9, 7}, {3, 8}, {5, 8}, {8, 8}, {10, 8}}) {
      c.Put(x, y, kAccent);
    }
  }
  if (e & extra::kWhiskers) {
    for (auto [x, y] : {std::pair{1, 8}, {2, 8}, {11, 8}, {12, 8}}) c.Put(x, y, kMauve);
  }
  if (e & extra::kCurls) {
    for (auto [x, y] : {std::pair{3, 2}, {6, 2}, {9, 2}, {2, 4}, {11, 4}}) c.Put(x, y, kAccent);
  }
  if (e & extra::kBrows) {
    c.Row(4, 2, 5, kMauve);
    c.Row(4, 8, 11, kMauve);
  }
  if (e & extra::kRings) {
    c.Row(4, 3, 10, kAccent);
    c.Row(6, 3, 10, kAccent);
    c.Row(8, 4, 9, kAccent);
  }
}

// The first row whose cells in columns 6 and 7 are both filled; row 3 when
// there is none.
int HeadTop(const Canvas& c) {
  for (int y = 0; y < kSize; ++y) {
    if (c.At(6, y) != kEmpty && c.At(7, y) != kEmpty) return y;
  }
  return 3;
}

void DrawMarking(Canvas& c, uint8_t style, int top) {
  switch (style) {
    case 1:
      c.Put(6, top, kAccent);
      c.Put(7, top, kAccent);
      break;
    case 2:
      c.Row(top, 5, 8, kAccent);
      break;
    case 3:
      // Columns 3 and 10 mirror each other about the middle of the grid, as 6 and 7 do: both pairs
      // add up to 13.
      c.Put(3, top + 1, kAccent);
      c.Put(10, top + 1, kAccent);
      break;
    default:
      break;
  }
}

// Fills columns x - 1 and x from row y - 1 down to bottom: bottom = y makes a 2 by 2 eye, y + 1
// one that is 3 high. The white highlight comes last because it replaces the top left dark cell.
void EyeDot(Canvas& c, int x, int y, int bottom) {
  for (int yy = y - 1; yy <= bottom; ++yy) c.Row(yy, x - 1, x, kDark);
  c.Put(x - 1, y - 1, kWhite);
}

void EyeLine(Canvas& c, int x, int y) {
  c.Row(y, x - 1, x + 1, kDark);
}

void DrawEyes(Canvas& c, uint8_t style, int left, int right, int y) {
  switch (style) {
    case 0:  // dot
      EyeDot(c, left, y, y);
      EyeDot(c, right, y, y);
      break;
    case 1:  // arc
      for (int x : {left, right}) {
        // The middle cell lies one row above the ends, so the arc opens downwards.
        c.Put(x - 1, y, kDark);
        c.Put(x, y - 1, kDark);
        c.Put(x + 1, y, kDark);
      }
      break;
    case 2:  // line
      EyeLine(c, left, y);
      EyeLine(c, right, y);
      break;
    case 3:  // wink
      EyeDot(c, left, y, y);
      EyeLine(c, right, y);
      break;
    case 4:  // tall
      EyeDot(c, left, y, y + 1);
      EyeDot(c, right, y, y + 1);
      break;
    default:
      break;
  }
}

void DrawMouth(Canvas& c, uint8_t style, int y) {
  constexpr int x = kMouthX;
  switch (style) {
    case 1:
    case 3:
      // The middle cell lies one row below the ends, which makes a smile.
      c.Put(x - 1, y, kMauve);
      c.Put(x, y + 1, kMauve);
      c.Put(x + 1, y, kMauve);
      break;
    case 2:
      c.Row(y, x - 1, x + 1, kMauve);
      break;
    case 4:
      c.Row(y, x - 1, x + 1, kMauve);
      c.Put(x, y + 1, kPink);
      break;
    default:
      break;
  }
}

void DrawCheeks(Canvas& c, uint8_t style, int r) {
  switch (style) {
    case 1:
      c.Row(r, 2, 3, kAccent);
      c.Row(r, 10, 11, kAccent);
      break;
    case 2:
      // Both pairs slope down to the right, so this style is not mirrored as style 1 is.
      c.Put(2, r, kAccent);
      c.Put(3, r + 1, kAccent);
      c.Put(10, r, kAccent);
      c.Put(11, r + 1, kAccent);
      break;
    default:
      break;
  }
}

void DrawFrontExtras(Canvas& c, const Beast& b) {
  const int m = b.MouthRow;
  if (b.Extras & extra::kFangs) {
    c.Put(5, m, kMauve);
    c.Put(8, m, kMauve);
  }
  if (b.Extras & extra::kTusks) {
    c.Put(5, m + 1, kWhite);
    c.Put(8, m + 1, kWhite);
  }
  if (b.Extras & extra::kTongue) {
    c.Put(6, m + 1, kPink);
    c.Put(6, m + 2, kPink);
  }
}

void DrawAccessory(Canvas& c, uint8_t style, const Beast& b) {
  switch (style) {
    case 1:  // bow
      c.Put(9, 1, kAccent);
      c.Put(11, 1, kAccent);
      c.Put(10, 1, kDark);
      c.Put(9, 2, kAccent);
      c.Put(11, 2, kAccent);
      break;
    case kAccessoryCollar:
      c.Row(12, 4, 9, kAccent);
      break;
    case kAccessoryGlasses: {
      const int y = b.EyeRow;
      for (int x : {static_cast<int>(b.EyeLeftX), static_cast<int>(b.EyeRightX)}) {
        // The frame surrounds a 2 by 2 dot eye: rows y - 2 and y + 1, columns x - 2 and x + 1. Its
        // lower edge covers the bottom row of a tall eye.
        c.Row(y - 2, x - 2, x + 1, kMauve);
        c.Row(y + 1, x - 2, x + 1, kMauve);
        for (int yy : {y - 1, y}) {
          c.Put(x - 2, yy, kMauve);
          c.Put(x + 1, yy, kMauve);
        }
      }
      // The bridge starts just right of the left frame and ends on the right frame's first column:
      // eyes at 4 and 9 give columns 6 to 7.
      c.Row(y - 1, b.EyeLeftX + 2, b.EyeRightX - 2, kMauve);
      break;
    }
    default:
      break;
  }
}

}  // namespace

Color Spec::BackdropColor() const {
  // The modulo keeps a Backdrop that FromName did not set inside the table too.
  return Opaque(kBackdrops[Backdrop % std::size(kBackdrops)]);
}

// Names that differ only in case or in surrounding space come out equal and so share a seed.
// Invalid input becomes base::kRuneError, ASCII letters are lowered by arithmetic, and other
// characters go through ICU's u_tolower, which maps one code point to one code point.
std::string NormalizeName(std::string_view name) {
  const std::string_view trimmed = base::TrimSpace(name);
  std::string out;
  out.reserve(trimmed.size());
  for (size_t pos = 0; pos < trimmed.size();) {
    const base::DecodedRune d = base::DecodeRune(trimmed, pos);
    if (d.invalid()) {
      AppendUtf8(out, base::kRuneError);
    } else if (d.rune < 0x80) {
      const char c = static_cast<char>(d.rune);
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    } else {
      AppendUtf8(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
    }
    // d.size counts bytes of the input, which may differ from the number appended to out.
    pos += d.size;
  }
  return out;
}

Spec FromName(std::string_view name) {
  const std::string norm = NormalizeName(name);
  Spec s;
  s.Seed = Mix64(Fnv1a64(norm));
  // The lambda reads s.Seed when called, so the seed must be set first. Each number from 1 to 9
  // belongs to one trait, and renumbering them would change the avatars of existing names.
  auto draw = [&s](uint64_t k) { return Draw(s.Seed, k); };

  if (const std::optional<uint8_t> hinted = HintedBeast(norm)) {
    s.Beast = *hinted;
    // Beasts are numbered three to a sign: beast 17 has sign 17 / 3 = 5 and variant 17 % 3 = 2,
    // and the other branch turns these back into 5 * 3 + 2 = 17.
    s.Sign = static_cast<uint8_t>(s.Beast / 3);
    s.Variant = static_cast<uint8_t>(s.Beast % 3);
  } else {
    s.Sign = static_cast<uint8_t>(draw(1) % 12);
    s.Variant = static_cast<uint8_t>(draw(2) % 3);
    s.Beast = static_cast<uint8_t>(s.Sign * 3 + s.Variant);
  }
  // Drawn numbers reach 11 * 3 + 2 = 35 and there is no modulo here, so the table must hold at
  // least 36 beasts, and a hint must name one of its entries.
  const Beast& beast = Beasts()[s.Beast];

  s.Backdrop = static_cast<uint8_t>(draw(3) % std::size(kBackdrops));
  s.Body = Pick(kBodyTones, draw(4));
  s.Accent = beast.Accent;
  s.Second = beast.Second;
  s.Eyes = Pick(kEyeStyles, draw(5));
  // A beast may fix its own mouth; kMouthDrawn leaves the choice to the draw.
  s.Mouth = beast.Mouth == kMouthDrawn ? Pick(kMouthStyles, draw(6)) : beast.Mouth;
  s.Cheeks = Pick(kCheekStyles, draw(7));
  s.Marking = Pick(kMarkingStyles, draw(8));
  s.Accessory = Pick(kAccessories, draw(9));
  if (beast.NoMarking) s.Marking = 0;
  // Glasses reach up to EyeRow - 2, so an eye row below 3 would put their top edge on row 0 or
  // outside the grid.
  if (s.Accessory == kAccessoryGlasses && beast.EyeRow < 3) s.Accessory = kAccessoryCollar;
  return s;
}

Grid RenderGrid(const Spec& spec) {
  const Beast& beast = Beasts()[spec.Beast % kBeastCount];
  Canvas c;
  DrawArt(c, beast);
  // Shading comes before the extras and the face, so it depends on the outline of the art alone.
  ApplyShade(c);
  DrawBackExtras(c, beast);
  // HeadTop reads the canvas, so the art and back extras must already be drawn; the marking then
  // follows the height of the head.
  DrawMarking(c, spec.Marking, HeadTop(c));
  DrawEyes(c, spec.Eyes, beast.EyeLeftX, beast.EyeRightX, beast.EyeRow);
  DrawMouth(c, spec.Mouth, beast.MouthRow);
  if (spec.Cheeks != 0) DrawCheeks(c, spec.Cheeks, beast.MouthRow - 1);
  // These follow the mouth and cheeks and replace their cells where they meet.
  DrawFrontExtras(c, beast);
  DrawAccessory(c, spec.Accessory, beast);
  return c.grid();
}

Image Render(const Spec& spec) {
  const Color palette[] = {
      Color{},                                     // 0 transparent
      spec.Body,                                   // 1
      MixColor(spec.Body, kDarkColor, kShadeMix),  // 2
      spec.Accent,                                 // 3
      spec.Second,                                 // 4
      kDarkColor,                                  // 5
      kMauveColor,                                 // 6
      kWhiteColor,                                 // 7
      kPinkColor,                                  // 8
  };
  const Grid grid = RenderGrid(spec);
  Image img;
  for (size_t i = 0; i < grid.size(); ++i) {
    // A value beyond the palette falls back to entry 0, transparent. Cell i fills bytes i * 4 to i
    // * 4 + 3, so cell 31 (row 2, column 3) fills 124 to 127.
    const Color& col = palette[grid[i] < std::size(palette) ? grid[i] : 0];
    img.Pix[i * 4 + 0] = col.R;
    img.Pix[i * 4 + 1] = col.G;
    img.Pix[i * 4 + 2] = col.B;
    img.Pix[i * 4 + 3] = col.A;
  }
  return img;
}

}  // namespace larkspire::avatar

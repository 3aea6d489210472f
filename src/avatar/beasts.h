#pragma once

// The fixed tables of the avatars: the 36 beasts with their art,
// colours and face positions, and the name hints that pick a beast directly.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "avatar/avatar.h"

namespace larkspire::avatar {

inline constexpr int kBeastCount = 36;

// Beast-specific decorations, drawn by Render (flags of Beast::Extras).
namespace extra {
inline constexpr uint16_t kEyeMask = 0x001;
inline constexpr uint16_t kStripes = 0x002;
inline constexpr uint16_t kSpots = 0x004;
inline constexpr uint16_t kScales = 0x008;
inline constexpr uint16_t kWhiskers = 0x010;
inline constexpr uint16_t kTusks = 0x020;
inline constexpr uint16_t kFangs = 0x040;
inline constexpr uint16_t kCurls = 0x080;
inline constexpr uint16_t kBrows = 0x100;
inline constexpr uint16_t kFacePatch = 0x200;
inline constexpr uint16_t kRings = 0x400;
inline constexpr uint16_t kTongue = 0x800;
}  // namespace extra

// Beast::Mouth when the mouth style is drawn from the name.
inline constexpr uint8_t kMouthDrawn = 255;

// The mouth's column, the same for every beast.
inline constexpr int kMouthX = 6;

// One row of the beast table; row = sign * 3 + variant.
struct Beast {
  std::string_view Character;  // the Chinese character (UTF-8)
  std::string_view Name;       // English name
  Color Accent;
  Color Second;  // all zero when the beast has none
  uint8_t EyeLeftX;
  uint8_t EyeRightX;
  uint8_t EyeRow;
  uint8_t MouthRow;
  uint8_t Mouth;    // fixed mouth style, or kMouthDrawn
  uint16_t Extras;  // extra:: flags
  bool NoMarking;   // never shows a marking
  // 14 rows of 14 characters, row 0 at the top: '#' body (1), 'a' accent
  // (3), 'd' dark (5), 'p' second colour (4); anything else is empty.
  std::array<std::string_view, kSize> Art;
};

// The beast table, in row order.
const std::array<Beast, kBeastCount>& Beasts();

// One row of the name hints: a name holding one of the words gives the beast.
struct NameHint {
  std::array<std::string_view, 5> Words;  // in order; unused places are empty
  uint8_t Beast;
};

// The name hints, in the order they are tried.
std::span<const NameHint> NameHints();

}  // namespace larkspire::avatar

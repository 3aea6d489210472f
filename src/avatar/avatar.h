#pragma once

// Repository avatars: a repository's name turned into a
// deterministic 14 x 14 pixel-art creature. The same name gives the same
// picture on every machine, with no stored state. FromName derives the
// description (Spec), Render draws it on a transparent background, and
// Spec::BackdropColor gives the tile colour to put behind it.
//
// Every function here is pure: no state, no failure, safe to call from any
// thread at the same time. Callers hold the name as the seed text
// (model::WorkspaceRepo::AvatarSeed) and derive the Spec when they draw.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace larkspire::avatar {

// Pixels along each side of the image and cells along each side of the grid.
inline constexpr int kSize = 14;

// 8-bit red, green, blue and straight (not premultiplied) alpha.
struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;

  friend bool operator==(const Color&, const Color&) = default;
};

// An opaque colour from 0xRRGGBB.
constexpr Color Opaque(uint32_t rgb) {
  return Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
               static_cast<uint8_t>(rgb), 255};
}

// What FromName derives from a name; Render draws it.
struct Spec {
  uint64_t Seed = 0;      // mixed hash of the normalised name
  uint8_t Sign = 0;       // 0 to 11
  uint8_t Variant = 0;    // 0 to 2
  uint8_t Beast = 0;      // row of the beast table, Sign * 3 + Variant
  uint8_t Backdrop = 0;   // row of the backdrop table, 0 to 11
  Color Body;             // one of the three body tones
  Color Accent;           // the beast's accent colour
  Color Second;           // the beast's second colour; all zero when it has none
  uint8_t Eyes = 0;       // eye style 0 to 4
  uint8_t Mouth = 0;      // mouth style 0 to 4
  uint8_t Cheeks = 0;     // cheek style 0 to 2
  uint8_t Marking = 0;    // marking style 0 to 3
  uint8_t Accessory = 0;  // 0 none, 1 bow, 2 collar, 3 glasses

  // The tile colour behind the image: backdrops[Backdrop mod 12], opaque.
  Color BackdropColor() const;

  friend bool operator==(const Spec&, const Spec&) = default;
};

// A 14 x 14 RGBA image, rows from the top, 4 bytes per pixel.
struct Image {
  static constexpr int kStride = kSize * 4;  // bytes per row
  std::array<uint8_t, kSize * kStride> Pix{};

  Color At(int x, int y) const {
    const uint8_t* p = &Pix[static_cast<size_t>(y * kStride + x * 4)];
    return Color{p[0], p[1], p[2], p[3]};
  }

  friend bool operator==(const Image&, const Image&) = default;
};

// The drawing grid: cell (x, y) at index y * kSize + x, each 0 to 8 (0
// transparent, 1 body, 2 body shade, 3 accent, 4 second, 5 dark, 6 mauve,
// 7 white, 8 pink).
using Grid = std::array<uint8_t, kSize * kSize>;

// The name as the avatar sees it: white space trimmed from both ends, then
// Unicode lower-cased character by character (simple case mapping); a byte
// that is not valid UTF-8 becomes U+FFFD.
std::string NormalizeName(std::string_view name);

// The description of name's avatar.
Spec FromName(std::string_view name);

// The cells Render colours, after every drawing step.
Grid RenderGrid(const Spec& spec);

// The avatar image of spec: pixel (x, y) has the colour of cell (x, y).
Image Render(const Spec& spec);

}  // namespace larkspire::avatar

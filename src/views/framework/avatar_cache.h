#pragma once

// The project avatars of a window: the picture of a name is drawn once and
// kept in a least-recently-used cache, because list panes ask for it on
// every sync. Plain RGBA here; the widgets turn it into a pixmap scaled
// without smoothing. Main thread only.

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace larkspire::views {

// Straight (not premultiplied) RGBA, rows from the top.
struct AvatarBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  friend bool operator==(const AvatarBitmap&, const AvatarBitmap&) = default;
};

struct AvatarItem {
  std::string name;  // the key, exactly as asked for
  AvatarBitmap bm;
  uint32_t fill = 0;  // 0xAARRGGBB, the tile behind the picture, opaque
};

// The avatar of a name, freshly drawn (the avatar library trims and lower-
// cases the name itself).
AvatarItem drawAvatar(std::string_view name);

class AvatarCache {
 public:
  static constexpr size_t kMax = 512;

  explicit AvatarCache(size_t max = kMax) : max_(max < 1 ? 1 : max) {}

  // The item under exactly this name, made the most recently used; null on a
  // miss. The pointer holds until the next put.
  const AvatarItem* get(std::string_view name);
  // Inserts or replaces the item under its name at the front, then drops the
  // least recently used ones beyond the limit.
  const AvatarItem& put(AvatarItem item);
  size_t size() const { return order_.size(); }
  bool contains(std::string_view name) const { return items_.contains(std::string(name)); }

 private:
  size_t max_;
  std::list<AvatarItem> order_;  // most recently used first
  std::unordered_map<std::string, std::list<AvatarItem>::iterator> items_;
};

}  // namespace larkspire::views

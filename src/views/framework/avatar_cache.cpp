/*
 * Draws an avatar from a name and keeps drawn ones in a list ordered by use, with a map from name
 * to list position for lookup.
 */
#include "views/framework/avatar_cache.h"

#include "avatar/avatar.h"

namespace larkspire::views {

AvatarItem drawAvatar(std::string_view name) {
  const avatar::Spec spec = avatar::FromName(name);
  const avatar::Image image = avatar::Render(spec);
  const avatar::Color back = spec.BackdropColor();
  AvatarItem item;
  item.name = std::string(name);
  item.bm.width = avatar::kSize;
  item.bm.height = avatar::kSize;
  item.bm.rgba.assign(image.Pix.begin(), image.Pix.end());
  item.fill = 0xff000000u | (uint32_t{back.R} << 16) | (uint32_t{back.G} << 8) | back.B;
  return item;
}

const AvatarItem* AvatarCache::get(std::string_view name) {
  auto it = items_.find(std::string(name));
  if (it == items_.end()) return nullptr;
  // Splicing relinks the node without copying, so the iterator stored in the map stays valid.
  order_.splice(order_.begin(), order_, it->second);
  return &*it->second;
}

const AvatarItem& AvatarCache::put(AvatarItem item) {
  if (auto it = items_.find(item.name); it != items_.end()) {
    *it->second = std::move(item);
    order_.splice(order_.begin(), order_, it->second);
    return order_.front();
  }
  order_.push_front(std::move(item));
  items_.emplace(order_.front().name, order_.begin());
  while (order_.size() > max_) {
    // The map entry goes first, because its key is read from the node that pop_back destroys.
    items_.erase(order_.back().name);
    order_.pop_back();
  }
  return order_.front();
}

}  // namespace larkspire::views

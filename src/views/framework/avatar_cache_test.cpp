/*
 * Checks the cache's eviction order on tiny limits, using items that carry only a name and a fill
 * and no drawn picture.
 */
#include "views/framework/avatar_cache.h"

#include <gtest/gtest.h>

namespace larkspire::views {
namespace {

AvatarItem itemNamed(std::string name, uint32_t fill = 0) {
  AvatarItem item;
  item.name = std::move(name);
  item.fill = fill;
  return item;
}

TEST(AvatarCache, EvictsTheLeastRecentlyUsed) {
  AvatarCache cache(3);
  cache.put(itemNamed("a"));
  cache.put(itemNamed("b"));
  cache.put(itemNamed("c"));
  ASSERT_NE(cache.get("a"), nullptr);  // a is now the most recent; b the least
  cache.put(itemNamed("d"));
  EXPECT_EQ(cache.size(), 3u);
  EXPECT_FALSE(cache.contains("b"));
  for (const char* kept : {"a", "c", "d"}) EXPECT_TRUE(cache.contains(kept)) << kept;
}

// The fill tells the two versions of "a" apart. Replacing it leaves two items, with "b" the least
// recent, so adding "c" evicts "b".
TEST(AvatarCache, PutOfAKnownNameReplacesWithoutEvicting) {
  AvatarCache cache(2);
  cache.put(itemNamed("a", 1));
  cache.put(itemNamed("b"));
  cache.put(itemNamed("a", 2));  // a moves to the front
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache.get("a")->fill, 2u);
  cache.put(itemNamed("c"));
  EXPECT_FALSE(cache.contains("b"));
  EXPECT_TRUE(cache.contains("a"));
}

}  // namespace
}  // namespace larkspire::views

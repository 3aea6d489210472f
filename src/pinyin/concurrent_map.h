#pragma once

// A map that many threads fill and read at once, for caches that only ever
// grow: an entry, once stored, stays at the same address for the life of the
// map.

#include <array>
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>

namespace larkspire::pinyin {

template <class Key, class Value, class Hash = std::hash<Key>, class Equal = std::equal_to<>>
class ConcurrentMap {
 public:
  // The value under key; on first use make() builds it outside any lock and
  // it is stored. Threads that build the same key at once keep the first
  // value stored, so make() must give equal values for equal keys.
  template <class K, class Make>
  const Value& GetOrAdd(const K& key, Make make) {
    const std::size_t hash = Hash{}(key);
    Shard& shard = shards_[hash % kShards];
    {
      std::shared_lock lock(shard.mu);
      if (auto it = shard.map.find(key); it != shard.map.end()) return it->second;
    }
    Value value = make();
    std::unique_lock lock(shard.mu);
    return shard.map.try_emplace(Key(key), std::move(value)).first->second;
  }

 private:
  // Separate locks so that threads building different entries seldom wait
  // for each other.
  static constexpr std::size_t kShards = 16;
  struct Shard {
    std::shared_mutex mu;
    std::unordered_map<Key, Value, Hash, Equal> map;
  };
  std::array<Shard, kShards> shards_;
};

}  // namespace larkspire::pinyin

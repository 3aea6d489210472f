#pragma once

// A 64-bit hash of a list row's key, fed in pieces so a row can hash its key
// without building the string (FNV-1a with a final mix). The virtual lists
// compare rows by these hashes; two keys colliding is as unlikely as 2^-64
// per pair, and a collision only costs the list a reset.

#include <cstdint>
#include <string_view>

namespace larkspire::views {

class KeyHasher {
 public:
  KeyHasher& add(std::string_view bytes) {
    for (const char c : bytes) {
      h_ ^= static_cast<uint8_t>(c);
      h_ *= 0x100000001b3ULL;
    }
    return *this;
  }
  uint64_t done() const {
    uint64_t x = h_;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return x;
  }

 private:
  uint64_t h_ = 0xcbf29ce484222325ULL;
};

inline uint64_t keyHash(std::string_view key) {
  return KeyHasher().add(key).done();
}

}  // namespace larkspire::views

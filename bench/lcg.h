#pragma once

// A small deterministic generator for benchmark inputs: the same inputs on
// every run and every machine.

#include <cstdint>

namespace larkspire::bench {

class Lcg {
 public:
  explicit Lcg(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }

 private:
  uint64_t state_;
};

}  // namespace larkspire::bench

#pragma once

// SHA-256 digests as lower-case hexadecimal text (stale-view fingerprints,
// snapshot states).

#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::service {

// Lower-case hexadecimal of bytes.
std::string HexEncode(std::string_view bytes);

// An incremental SHA-256.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Update(std::string_view data);
  // The digest as 64 hexadecimal characters; fails only when the library
  // cannot compute it.
  base::Result<std::string> HexDigest();

 private:
  struct State;
  std::unique_ptr<State> s_;
};

base::Result<std::string> Sha256Hex(std::string_view data);

}  // namespace larkspire::service

#include "service/core/digest.h"

#include <openssl/evp.h>

#include <string>

namespace larkspire::service {

// Small updates (a fingerprint feeds a few bytes at a time, millions of
// times for a large diff) are gathered and handed to the library in blocks:
// the digest of the bytes is the same however they are cut.
struct Sha256::State {
  static constexpr size_t kBlock = 64 * 1024;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  std::string pending;
  ~State() { EVP_MD_CTX_free(ctx); }

  void hash(std::string_view data) {
    if (ok && !data.empty()) ok = EVP_DigestUpdate(ctx, data.data(), data.size()) == 1;
  }
  void flush() {
    hash(pending);
    pending.clear();
  }
};

Sha256::Sha256() : s_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view data) {
  State& s = *s_;
  if (s.pending.size() + data.size() > State::kBlock) {
    s.flush();
    if (data.size() > State::kBlock / 2) return s.hash(data);
  }
  s.pending.append(data);
}

base::Result<std::string> Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  s_->flush();
  if (!s_->ok || EVP_DigestFinal_ex(s_->ctx, digest, &len) != 1) {
    return base::Fail(base::New("sha256 failed"));
  }
  s_->ok = false;
  return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), len));
}

std::string HexEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 0xf];
  }
  return hex;
}

base::Result<std::string> Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Update(data);
  return h.HexDigest();
}

}  // namespace larkspire::service

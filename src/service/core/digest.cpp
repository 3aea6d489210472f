#include "service/core/digest.h"

#include <openssl/evp.h>

namespace larkspire::service {

struct Sha256::State {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : s_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

void Sha256::Update(std::string_view data) {
  if (s_->ok) s_->ok = EVP_DigestUpdate(s_->ctx, data.data(), data.size()) == 1;
}

base::Result<std::string> Sha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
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

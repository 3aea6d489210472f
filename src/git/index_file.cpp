/*
 * Reads git index bytes directly and computes blob names with OpenSSL. WalkIndex goes through the
 * header, the entries and the extensions in order, checking bounds before the unchecked integer
 * readers run, and hands each entry to a callback. FindIndexEntry is such a callback plus the rule
 * that a failed walk gives no result. Its object names and those of BlobOID pass through the same
 * hex function, so the two compare as text.
 */
#include "git/index_file.h"

#include <fmt/format.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>

namespace larkspire::git {
namespace {

// The caller must have checked that four bytes are there. Without the unsigned cast a byte such as
// 0x80 would sign-extend and fill the higher bits.
uint32_t be32(std::string_view b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

uint16_t be16(std::string_view b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint16_t>(static_cast<unsigned char>(b[at + i])); };
  return static_cast<uint16_t>(u(0) << 8 | u(1));
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Version 4's prefix length: an offset-style varint.
bool varint(std::string_view b, size_t& at, uint64_t& out) {
  if (at >= b.size()) return false;
  auto c = static_cast<unsigned char>(b[at++]);
  out = c & 127;
  while (c & 128) {
    if (at >= b.size()) return false;
    c = static_cast<unsigned char>(b[at++]);
    // The added 1 gives each length its own range: one byte covers 0 to 127, and the bytes 0x80
    // 0x00 give ((0 + 1) << 7) | 0 = 128.
    out = ((out + 1) << 7) | (c & 127);
  }
  return true;
}

constexpr size_t kHeader = 12;
constexpr size_t kStatFields = 40;  // ctime, mtime, dev, ino, mode, uid, gid, size
constexpr uint16_t kExtended = 0x4000;
constexpr uint16_t kStageMask = 0x3000;
constexpr uint16_t kAssumeValid = 0x8000;
constexpr uint16_t kSkipWorktree = 0x4000;  // in the extended flags

}  // namespace

bool WalkIndex(std::string_view index, size_t oidBytes,
               const std::function<void(const IndexRecord&)>& onEntry) {
  // The size check also keeps end below from wrapping and makes the version and count readable.
  if (index.size() < kHeader + oidBytes || index.substr(0, 4) != "DIRC") return false;
  const uint32_t version = be32(index, 4);
  if (version < 2 || version > 4) return false;
  const uint32_t count = be32(index, 8);
  const size_t end = index.size() - oidBytes;  // the checksum closes the file
  size_t at = kHeader;
  std::string name;  // version 4 names are cut from the one before
  IndexRecord rec;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t start = at;
    if (at + kStatFields + oidBytes + 2 > end) return false;
    rec.CtimeSec = be32(index, at);
    rec.MtimeSec = be32(index, at + 8);
    rec.MtimeNsec = be32(index, at + 12);
    rec.Mode = be32(index, at + 24);
    rec.Size = be32(index, at + 36);
    rec.OID = index.substr(at + kStatFields, oidBytes);
    const uint16_t flags = be16(index, at + kStatFields + oidBytes);
    rec.Stage = (flags & kStageMask) >> 12;
    rec.AssumeValid = (flags & kAssumeValid) != 0;
    // rec is reused, so an entry without extended flags would otherwise inherit the last one's
    // value.
    rec.SkipWorktree = false;
    at += kStatFields + oidBytes + 2;
    if (flags & kExtended) {
      if (version < 3 || at + 2 > end) return false;
      rec.SkipWorktree = (be16(index, at) & kSkipWorktree) != 0;
      at += 2;
    }
    if (version == 4) {
      // After "dir/a.txt", the name "dir/ab.txt" can be stored as strip 4 and "b.txt": cutting
      // ".txt" leaves "dir/a".
      uint64_t strip = 0;
      if (!varint(index, at, strip) || strip > name.size()) return false;
      name.resize(name.size() - strip);
    } else {
      name.clear();
    }
    const size_t nul = index.find('\0', at);
    if (nul == std::string_view::npos || nul >= end) return false;
    name.append(index.substr(at, nul - at));
    // The length so far includes one NUL. With 20-byte names "a.txt" takes 62 + 5 + 1 = 68 bytes,
    // which the padding rounds up to 72.
    at = nul + 1;
    // Up to 8 bytes: entries of versions 2 and 3 are padded with NULs.
    if (version != 4) at = start + ((at - start + 7) & ~size_t{7});
    rec.Path = name;
    onEntry(rec);
  }
  // A split index keeps most entries in a shared file: nothing here is sure.
  while (at + 8 <= end) {
    if (index.substr(at, 4) == "link") return false;
    const uint32_t size = be32(index, at + 4);
    // Subtracting from end, which the loop condition keeps from wrapping, avoids adding an
    // unchecked size to at.
    if (size > end - at - 8) return false;
    at += 8 + size;
  }
  return true;
}

std::optional<IndexEntry> FindIndexEntry(std::string_view index, std::string_view path,
                                         size_t oidBytes) {
  std::optional<IndexEntry> found;
  const bool read = WalkIndex(index, oidBytes, [&](const IndexRecord& e) {
    // Conflicting versions have stages 1 to 3 and are passed over. The mode is printed in octal,
    // so 33188 becomes "100644".
    if (e.Path == path && e.Stage == 0)
      found =
          IndexEntry{fmt::format("{:06o}", e.Mode), hex(e.OID), e.AssumeValid || e.SkipWorktree};
  });
  // A match may already be found when the walk fails, as in a split index whose "link" extension
  // follows the entries; it is dropped.
  if (!read) return std::nullopt;
  return found;
}

std::optional<std::string> BlobOID(std::string_view content, size_t hexLength) {
  const EVP_MD* md = hexLength == 40 ? EVP_sha1() : hexLength == 64 ? EVP_sha256() : nullptr;
  if (md == nullptr) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Git hashes this header, a NUL and then the content. The size() + 1 below takes in the string's
  // own terminator: for "g\n" that is "blob 2" and the NUL, 7 bytes.
  const std::string header = fmt::format("blob {}", content.size());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), header.data(), header.size() + 1) != 1 ||
      EVP_DigestUpdate(ctx.get(), content.data(), content.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &len) != 1) {
    return std::nullopt;
  }
  return hex(std::string_view(reinterpret_cast<const char*>(digest), len));
}

}  // namespace larkspire::git

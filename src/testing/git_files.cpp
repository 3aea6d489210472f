/*
 * Parses Git's on-disk formats directly: the binary index into entries, and loose and packed refs
 * into one map. ReadIndex reports malformed data as an error, whereas ReadRefs leaves out what it
 * cannot read.
 */
#include "testing/git_files.h"

#include <filesystem>
#include <sstream>

#include "base/file.h"
#include "base/strings.h"

namespace larkspire::testing {
namespace {

namespace fs = std::filesystem;

// Big-endian read of four bytes; the caller makes sure they exist. The uint8_t casts keep bytes
// from 0x80 up from being sign-extended.
uint32_t be32(const std::string& b, size_t at) {
  return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
         (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (char c : bytes) {
    out += kDigits[uint8_t(c) >> 4];
    out += kDigits[uint8_t(c) & 15];
  }
  return out;
}

}  // namespace

base::Result<std::vector<IndexEntry>> ReadIndex(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return std::vector<IndexEntry>{};
  auto data = base::ReadFile(path);
  if (!data) return base::Fail(data.error());
  const std::string& b = *data;
  // The header takes 12 bytes: the signature, the version at 4 and the entry count at 8.
  if (b.size() < 12 || b.substr(0, 4) != "DIRC")
    return base::Fail(base::Errorf("{}: not an index", path));
  const uint32_t version = be32(b, 4);
  if (version != 2 && version != 3)
    return base::Fail(base::Errorf("{}: index version {}", path, version));
  std::vector<IndexEntry> out;
  size_t at = 12;
  for (uint32_t i = 0, n = be32(b, 8); i < n; ++i) {
    // The fixed part of an entry is 62 bytes; this check keeps the reads at offsets 24, 40 and 60
    // in bounds.
    if (at + 62 > b.size()) return base::Fail(base::Errorf("{}: entry {} cut short", path, i));
    const uint16_t flags = uint16_t((uint8_t(b[at + 60]) << 8) | uint8_t(b[at + 61]));
    // Flag 0x4000 marks an extended entry, whose name starts two bytes later.
    const size_t name = at + 62 + ((flags & 0x4000) ? 2 : 0);
    const size_t end = b.find('\0', name);
    if (end == std::string::npos)
      return base::Fail(base::Errorf("{}: entry {} has no end", path, i));
    out.push_back({.Mode = be32(b, at + 24),
                   .Oid = hex(std::string_view(b).substr(at + 40, 20)),
                   .Stage = (flags >> 12) & 3,
                   .Path = b.substr(name, end - name)});
    // With a five-byte name and no extended flags, end - at is 67, so the entry takes (67 / 8 + 1)
    // * 8 = 72 bytes. A length of 72 moves on by 80, since at least one NUL must follow the name.
    at += ((end - at) / 8 + 1) * 8;  // one to eight NULs pad each entry
  }
  return out;
}

std::map<std::string, std::string> ReadRefs(const std::string& gitDir) {
  std::map<std::string, std::string> refs;
  // Packed refs go in first, so that the loose files read below overwrite them.
  if (auto packed = base::ReadFile(gitDir + "/packed-refs")) {
    std::istringstream lines(*packed);
    for (std::string line; std::getline(lines, line);) {
      const size_t sp = line.find(' ');
      // Skips the header comment and the "^" lines, which give the object a tag above them points
      // to.
      if (line.starts_with('#') || line.starts_with('^') || sp == std::string::npos) continue;
      refs[line.substr(sp + 1)] = line.substr(0, sp);
    }
  }
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(gitDir + "/refs", ec); it != fs::end(it);
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    if (auto data = base::ReadFile(it->path().string())) {
      refs[fs::relative(it->path(), gitDir).string()] = std::string(base::TrimSpace(*data));
    }
  }
  // Symbolic refs ("ref: refs/...") name another ref; follow a few steps.
  for (auto& [name, value] : refs) {
    // The hop limit ends a cycle of symbolic refs. A target that is not in the map leaves an empty
    // value.
    for (int hop = 0; hop < 5 && value.starts_with("ref: "); ++hop) {
      auto target = refs.find(value.substr(5));
      value = target == refs.end() ? "" : target->second;
    }
  }
  return refs;
}

}  // namespace larkspire::testing

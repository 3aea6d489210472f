// SHA-256 digests fed whole or in pieces.

#include "service/core/digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace larkspire::service {
namespace {

// Feeds the same bytes whole and in pieces and expects one digest; the last Update always takes
// what the cuts left over.
TEST(Sha256Test, TheDigestDoesNotDependOnHowTheBytesAreCut) {
  std::string big;
  // Makes 428,890 bytes, each entry ending in a NUL, so a digest that stopped at the first NUL
  // would not match the one-shot result by length alone.
  for (int i = 0; i < 40'000; ++i) big += "line " + std::to_string(i) + '\0';
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<size_t> cuts;  // piece sizes fed in turn, the rest last
  };
  const std::vector<Case> cases = {
      {"empty", "", {}},
      {"one byte at a time", "abc", {1, 1}},
      {"small pieces past a block", big, std::vector<size_t>(20'000, 7)},
      {"a piece larger than a block after small ones", big, {3, 5, 200'000}},
      {"pieces that end exactly on a block", big, {65'536, 65'536}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sha256 pieces;
    size_t at = 0;
    for (size_t n : c.cuts) {
      pieces.Update(std::string_view(c.bytes).substr(at, n));
      // Clamped because substr throws when its start lies past the end.
      at = std::min(c.bytes.size(), at + n);
    }
    pieces.Update(std::string_view(c.bytes).substr(at));
    EXPECT_EQ(*pieces.HexDigest(), *Sha256Hex(c.bytes));
  }
  // Published digests anchor the result: the loop alone would pass if both paths were wrong alike.
  EXPECT_EQ(*Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(*Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace larkspire::service

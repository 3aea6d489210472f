/*
 * Checks how StringLiteral escapes quotes, backslashes, control and non-ASCII bytes, and splits
 * text after each newline.
 */
#include "accessor_gen/emit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace larkspire::accessor_gen {
namespace {

// The middle dot is two bytes in UTF-8, 0xC2 0xB7, hence the octal pair 302 and 267.
TEST(EmitTest, StringLiteral) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain", "\"plain\""},
      {"say \"hi\" \\ now", "\"say \\\"hi\\\" \\\\ now\""},
      {"a\nb\n", "\"a\\n\"\n\"b\\n\""},
      {"\x01"
       "7",
       "\"\\0017\""},  // three octal digits: the 7 stays a 7
      {"·", "\"\\302\\267\""},
      {"\t", "\"\\011\""},
      {")\"", "\")\\\"\""},
  };
  for (const auto& [bytes, want] : cases) EXPECT_EQ(StringLiteral(bytes, ""), want) << bytes;
}

}  // namespace
}  // namespace larkspire::accessor_gen

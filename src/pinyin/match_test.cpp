#include "pinyin/match.h"

#include <gtest/gtest.h>

#include <string>

#include "base/strings.h"

namespace larkspire::pinyin {
namespace {

struct Case {
  std::string text;
  std::string query;
  bool matches;
};

const Case kCases[] = {
    // Blank and separator-only queries.
    {"Open Repository", "", true},
    {"Open Repository", " \t ", true},
    {"Open Repository", "'", false},
    {"it's here", "'", true},
    // Substring, with and without blanks and apostrophes; tokens.
    {"Open Repository", "open rep", true},
    {"Open Repository", "OPEN", true},
    {"Open Repository", "o'pen", true},
    {"Open Repository", "openrep", true},
    {"Open Repository", "opn", false},
    {"a b", "ab", true},
    {"git+ssh", "gitssh", true},
    {"README.md", "readmemd", true},
    // Han characters as themselves, readings, initials and two-letter
    // initials; only the last one in part.
    {"中国", "zhongguo", true},
    {"中国", "zhongg", true},
    {"中国", "zg", true},
    {"中国", "zhg", true},
    {"中国", "zhong国", true},
    {"中国", "中g", true},
    {"中国", "zhong guo", true},
    {"中国", "zhong’guo", true},
    {"中国", "zgo", false},
    {"中国", "zhonguo", false},
    {"中国", "zhongguox", false},
    {"中", "zhongguo", false},
    // "ü" typed as "v", in either case and with any tone mark.
    {"绿色", "lvse", true},
    {"绿色", "lüse", true},
    {"绿色", "LÜSE", true},
    {"绿色", "lǜse", true},
    {"绿色", "luse", true},
    // A run of characters anywhere in the label, over blanks and
    // punctuation but never over a character.
    {"打开中国仓库", "zgck", true},
    {"中 国", "zg", true},
    {"中，国", "zg", true},
    {"中文国", "zg", false},
    {"第2章 Diff", "d2zd", true},
    {"提交 Commit", "tjcommit", true},
    {"\xff中国\xfe", "zg", true},
};

TEST(PinyinMatch, Examples) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Match(c.text, c.query), c.matches) << c.text << " ~ " << base::Quote(c.query);
  }
}

}  // namespace
}  // namespace larkspire::pinyin

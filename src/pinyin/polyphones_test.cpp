// Characters with several readings: the table lists every one of them, and
// each is typed in full or by its initials.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "pinyin/match.h"
#include "pinyin/readings.h"

namespace larkspire::pinyin {
namespace {

struct Polyphone {
  std::string han;
  std::vector<std::string_view> readings;  // all of them, without tone marks
};

const Polyphone kPolyphones[] = {
    {"长", {"chang", "zhang"}},
    {"乐", {"le", "yue"}},
    {"行", {"xing", "hang", "heng"}},
    {"重", {"zhong", "chong", "tong"}},
    {"还", {"hai", "huan", "fu"}},
    {"单", {"dan", "shan", "chan"}},
    {"都", {"dou", "du"}},
    {"得", {"de", "dei"}},
    {"着", {"zhe", "zhao", "zhuo"}},
    {"了", {"le", "liao"}},
    {"和", {"he", "huo", "hu"}},
    {"地", {"de", "di"}},
    {"的", {"de", "di"}},
    {"发", {"fa"}},  // fā and fà: one reading once the tones are gone
    {"干", {"gan", "an"}},
    {"好", {"hao"}},
    {"降", {"jiang", "xiang"}},
    {"角", {"jiao", "jue", "lu", "gu"}},
    {"觉", {"jue", "jiao"}},
    {"空", {"kong"}},
    {"落", {"luo", "la", "lao"}},
    {"没", {"mei", "mo", "me"}},
    {"朝", {"chao", "zhao", "zhu"}},
    {"便", {"bian", "pian"}},
    {"藏", {"cang", "zang"}},
    {"差", {"cha", "chai", "ci", "cuo", "jie"}},
    {"传", {"chuan", "zhuan"}},
    {"弹", {"dan", "tan"}},
    {"调", {"diao", "tiao"}},
    {"度", {"du", "duo", "zhai"}},
};

TEST(PinyinPolyphone, TableListsEveryReading) {
  for (const Polyphone& p : kPolyphones) {
    EXPECT_THAT(Readings(base::DecodeRune(p.han, 0).rune),
                ::testing::UnorderedElementsAreArray(p.readings))
        << p.han;
  }
}

// A letter after the character makes the reading count only when it is
// consumed whole, not as the beginning of a longer candidate.
TEST(PinyinPolyphone, EveryReadingAndItsInitialsMatch) {
  for (const Polyphone& p : kPolyphones) {
    const std::string text = p.han + "x";
    for (std::string_view reading : p.readings) {
      std::vector<std::string> typed = {std::string(reading), std::string(reading.substr(0, 1))};
      for (std::string_view two : {"zh", "ch", "sh"}) {
        if (reading.starts_with(two)) typed.emplace_back(two);
      }
      for (const std::string& t : typed) {
        EXPECT_TRUE(Match(p.han, t)) << p.han << " / " << t;
        EXPECT_TRUE(Match(text, t + "x")) << text << " / " << t << "x";
        EXPECT_TRUE(Match(p.han + p.han, t + t)) << p.han << p.han << " / " << t << t;
      }
    }
  }
}

TEST(PinyinReadings, KnownCharactersOnly) {
  EXPECT_THAT(Readings(U'中'), ::testing::ElementsAre("zhong"));
  EXPECT_THAT(Readings(U'绿'), ::testing::ElementsAre("lü", "lu"));
  EXPECT_THAT(Readings(U'嗯'), ::testing::UnorderedElementsAre("n", "ng"));
  for (char32_t r : {U'a', U'，', U'\u3007', U'\U0010FFFF', base::kRuneError}) {
    EXPECT_THAT(Readings(r), ::testing::IsEmpty()) << static_cast<unsigned>(r);
  }
}

}  // namespace
}  // namespace larkspire::pinyin

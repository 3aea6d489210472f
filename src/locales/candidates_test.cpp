#include "locales/candidates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locales/test_catalog.h"

namespace larkspire::locales {
namespace {

using Tags = std::vector<std::string>;

TEST(CandidatesTest, ForRequestedLocales) {
  const auto catalog = testing::MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  ASSERT_EQ(catalog->Languages(), (Tags{"en", "zh-Hans"}));
  struct Case {
    std::string requested;
    Tags want;
  };
  const std::vector<Case> cases = {
      {"", {"en"}},
      {"en", {"en"}},
      {"zh-Hans", {"zh-Hans", "zh", "en"}},
      // zh-CN's parent is zh; matching adds zh-Hans.
      {"zh_CN.UTF-8", {"zh-CN", "zh", "zh-Hans", "en"}},
      {" zh-hans-cn ", {"zh-Hans-CN", "zh-Hans", "zh", "en"}},
      {"en-GB", {"en-GB", "en-001", "en"}},
      // Traditional Chinese matches Simplified only with low confidence.
      {"zh-TW", {"zh-TW", "zh", "en"}},
      {"zh-Hant-HK", {"zh-Hant-HK", "zh-Hant", "en"}},
      {"sr_RS@latin", {"sr-Latn-RS", "sr-Latn", "en"}},
      {"C", {"en"}},
      {"POSIX", {"en"}},
      {"en-US-u-ca-gregory", {"en-US", "en"}},
      {"zh-Hans-CN-x-private", {"zh-Hans-CN", "zh-Hans", "zh", "en"}},
      {"fr", {"fr", "en"}},
      {"wuu", {"wuu", "zh-Hans", "zh", "en"}},  // Wu Chinese reads Chinese
      {"no language at all", {"en"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog->Candidates(c.requested), c.want) << "requested \"" << c.requested << "\"";
  }
}

TEST(CandidatesTest, MatchesOnlyWithHighConfidence) {
  const LanguageMatcher matcher({"en", "zh-Hans"});
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en-IN", "en"},  // another region
      {"en-Latn-AU", "en"}, {"zh-SG", "zh-Hans"},
      {"zh", "zh-Hans"},    {"hak", "zh-Hans"},  // a closely related language
      {"zh-Hant", ""},                           // another script
      {"zh-Latn", ""},      {"en-Cyrl", ""},
      {"yue", ""},  // Cantonese is written in Traditional Chinese
      {"ak", ""},   // English is only understood
      {"de", ""},           {"", ""},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(matcher.BestMatch(tag), want) << tag;
}

}  // namespace
}  // namespace larkspire::locales

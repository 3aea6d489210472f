#include "locales/locale_tag.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <string>
#include <vector>

namespace larkspire::locales {
namespace {

TEST(LocaleTagTest, NormaliseRequested) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"en", "en"},
      {"  zh-hans-cn \t", "zh-Hans-CN"},
      {"EN-gb", "en-GB"},
      {"zh_CN.UTF-8", "zh-CN"},
      {"sr_RS@latin", "sr-Latn-RS"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"uz_UZ@cyrillic", "uz-Cyrl-UZ"},
      {"sr_Latn_RS@cyrillic", "sr-Latn-RS"},  // a script of its own is kept
      {"de_DE@euro", "de-DE"},                // not a script: dropped
      {"ca_ES.UTF-8@valencia", "ca-ES"},
      {"C", ""},
      {"POSIX", ""},
      {"C.UTF-8", ""},
      {"und", ""},
      {"en-US-u-ca-gregory", "en-US-u-ca-gregory"},
      {"zh-Hans-CN-x-private", "zh-Hans-CN-x-private"},
      {"not a tag", ""},
      {"en--US", ""},
      {"e", ""},
  };
  for (const auto& [requested, want] : cases) {
    EXPECT_EQ(NormaliseRequested(requested), want) << "requested " << requested;
  }
}

TEST(LocaleTagTest, CutAtSingleton) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en-US-u-ca-gregory", "en-US"},
      {"zh-Hans-CN-x-private", "zh-Hans-CN"},
      {"de-DE-1996", "de-DE-1996"},  // a variant is no singleton
      {"und-x-private", ""},
      {"en", "en"},
      {"", ""},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(CutAtSingleton(tag), want) << tag;
}

TEST(LocaleTagTest, ParentOf) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"en-GB", "en-001"},  // parent-locale table
      {"en-AT", "en-150"},  // table, one level below en-001
      {"en-001", "en"},     // truncation
      {"en", ""},           // the root
      {"en-US", "en"},      // not in the table
      {"zh-Hans-CN", "zh-Hans"},
      {"zh-Hans", "zh"},  // Hans is zh's likely script
      {"zh-Hant", ""},    // table: the root
      {"zh-Hant-HK", "zh-Hant"},
      {"zh-Hant-MO", "zh-Hant-HK"},  // table
      {"sr-Latn", ""},               // table
      {"sr-Cyrl", "sr"},             // likely script
      {"en-Dsrt", ""},               // not the likely script, not in the table
      {"yue-Hant", "yue"},
      {"de-DE-1996", "de-DE"},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(ParentOf(tag), want) << tag;
}

TEST(LocaleTagTest, AncestryIsCapped) {
  EXPECT_EQ(Ancestry("en-GB"), (std::vector<std::string>{"en-GB", "en-001", "en"}));
  EXPECT_EQ(Ancestry("zh-Hans-CN"), (std::vector<std::string>{"zh-Hans-CN", "zh-Hans", "zh"}));
  EXPECT_TRUE(Ancestry("").empty());
  const std::vector<std::string> long_ =
      Ancestry("de-DE-aaaaa-bbbbb-ccccc-ddddd-eeeee-fffff-ggggg");
  ASSERT_EQ(long_.size(), kMaxAncestry);
  EXPECT_EQ(long_.back(), "de-DE");  // "de" would be the ninth
}

std::string tagOf(const char* localeId) {
  UErrorCode status = U_ZERO_ERROR;
  char tag[ULOC_FULLNAME_CAPACITY];
  uloc_toLanguageTag(localeId, tag, sizeof tag, true, &status);
  return U_SUCCESS(status) ? tag : "";
}

// The parent ICU uses when it loads a locale's data: the explicit parent of
// the locale's bundle, else the id without its last part.
std::string icuParent(const char* localeId) {
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_openDirect(nullptr, localeId, &status);
  std::string parent;
  if (U_SUCCESS(status)) {
    int32_t length = 0;
    const UChar* text = ures_getStringByKey(bundle, "%%Parent", &length, &status);
    if (U_SUCCESS(status)) icu::UnicodeString(text, length).toUTF8String(parent);
  }
  ures_close(bundle);
  if (parent.empty()) {
    char truncated[ULOC_FULLNAME_CAPACITY];
    UErrorCode s2 = U_ZERO_ERROR;
    uloc_getParent(localeId, truncated, sizeof truncated, &s2);
    parent = truncated;
  }
  return parent == "root" || parent.empty() ? "" : tagOf(parent.c_str());
}

// The table and the rules give every locale of ICU the parent that ICU's
// own CLDR data gives it.
TEST(LocaleTagTest, ParentsAgreeWithICUData) {
  int checked = 0;
  for (int32_t i = 0; i < uloc_countAvailable(); ++i) {
    const char* id = uloc_getAvailable(i);
    const std::string tag = tagOf(id);
    if (tag.empty() || CutAtSingleton(tag) != tag) continue;  // en_US_POSIX and the like
    EXPECT_EQ(ParentOf(tag), icuParent(id)) << tag;
    ++checked;
  }
  EXPECT_GT(checked, 0) << "ICU lists no locales";
}

}  // namespace
}  // namespace larkspire::locales

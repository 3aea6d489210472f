/*
 * Checks the answers of catalogues built from small in-memory file sets, from construction to the
 * final text. File names are judged when the catalogue is built, whereas contents matter only at
 * lookup, so a bad name makes New fail while bad contents merely send a lookup on to the next
 * candidate. The tests follow that path: refused and accepted names, formatting with arguments,
 * fallback between languages, and files or members that yield nothing. Tables of cases share one
 * catalogue where the files do not differ.
 */
#include "locales/catalog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "locales/test_catalog.h"

namespace larkspire::locales {
namespace {

using testing::Files;
using testing::MakeCatalog;

TEST(CatalogTest, RefusesABrokenFileSet) {
  struct Case {
    std::string name;
    Files files;
    std::string source;
    std::string want;  // part of the error
  };
  // Each set breaks one rule, and the three with a badly named file do hold the source language,
  // so that only the name can be the cause. Case and separator both count: "zh-hans" and "zh_CN"
  // are understood as requested locales but refused as file names.
  const std::vector<Case> cases = {
      {"source is no tag",
       {{"en.json", "{}"}},
       "not a tag",
       "source language \"not a tag\" is no language tag"},
      {"no file for the source",
       {{"zh-Hans.json", "{}"}},
       "en",
       "no catalogue file for the source language en"},
      {"file named by a non-canonical tag",
       {{"en.json", "{}"}, {"zh-hans.json", "{}"}},
       "en",
       "\"zh-hans.json\" is not named after a canonical BCP 47 tag"},
      {"file named by a POSIX name",
       {{"en.json", "{}"}, {"zh_CN.json", "{}"}},
       "en",
       "\"zh_CN.json\" is not named"},
      {"file named by no tag",
       {{"en.json", "{}"}, {".json", "{}"}},
       "en",
       "\".json\" is not named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto catalog = Catalog::New(std::make_unique<MemoryFiles>(c.files), c.source);
    // Must stop here on success, because error() below is read from a failed result.
    ASSERT_FALSE(catalog);
    EXPECT_NE(catalog.error().what().find(c.want), std::string::npos) << catalog.error().what();
  }
}

TEST(CatalogTest, LanguagesAreTheSourceThenSortedTags) {
  // "README.md" lacks the ending and "nested/fr.json" is not at the root, so both are passed over
  // without an error. "en" comes first as the source although "de" sorts before it.
  const auto catalog = MakeCatalog({{"zh-Hans.json", "{}"},
                                    {"de.json", "{}"},
                                    {"en.json", "{}"},
                                    {"README.md", "not a catalogue file"},
                                    {"nested/fr.json", "{}"}});
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->Source(), "en");
  EXPECT_EQ(catalog->Languages(), (std::vector<std::string>{"en", "de", "zh-Hans"}));
}

TEST(CatalogTest, FormatsMessages) {
  const auto catalog = MakeCatalog({
      {"en.json", R"({
  "logsCount": "{count, plural, =0 {No log files} one {# log file} other {# log files}}",
  "exactFirst": "{n, plural, one {one} =1 {exactly one} other {other}}",
  "commitDone": "Committed {files, plural, one {# file} other {# files}} · {short}",
  "placeholder": "Value {v}",
  "connected": "Connected · %s",
  "possessive": "Git's own {what}",
  "pullNumber": "Pull request #{number}"
})"},
      {"zh-Hans.json", R"({
  "logsCount": "{count, plural, =0 {没有日志文件} other {# 个日志文件}}"
})"},
  });
  ASSERT_TRUE(catalog);
  struct Case {
    std::string name;
    std::string locale;
    std::string key;
    // A value may be a number or a text, and the two are treated differently in places, so the
    // rows below use both.
    std::vector<Arg> args;
    std::string want;
  };
  // An exact case wins over a category wherever it stands: n = 1 takes "=1" although "one" is
  // written first. In a plural, decimal text counts as a number, so "0.0" and "-0" match "=0" and
  // "1234.5" is written "1,234.5"; a plain placeholder leaves the text "1234" as it is and groups
  // only the number 1234. A missing argument shows its name in braces, and for a plural that
  // replaces the whole construct, giving "{count}".
  const std::vector<Case> cases = {
      {"=0 case", "en", "logsCount", {{"count", 0}}, "No log files"},
      {"one", "en", "logsCount", {{"count", 1}}, "1 log file"},
      {"other", "en", "logsCount", {{"count", 2}}, "2 log files"},
      {"999 has no group separator", "en", "logsCount", {{"count", 999}}, "999 log files"},
      {"grouping from four digits", "en", "logsCount", {{"count", 1234}}, "1,234 log files"},
      {"negative", "en", "logsCount", {{"count", -1234567}}, "-1,234,567 log files"},
      {"minus one is other", "en", "logsCount", {{"count", -1}}, "-1 log files"},
      {"minus one as text is other", "en", "logsCount", {{"count", "-1"}}, "-1 log files"},
      {"minus zero is zero", "en", "logsCount", {{"count", "-0"}}, "No log files"},
      {"exact case before the category", "en", "exactFirst", {{"n", 1}}, "exactly one"},
      {"Chinese =0", "zh-Hans", "logsCount", {{"count", 0}}, "没有日志文件"},
      {"Chinese has no one", "zh-Hans", "logsCount", {{"count", 1}}, "1 个日志文件"},
      {"Chinese grouping", "zh-Hans", "logsCount", {{"count", 2000}}, "2,000 个日志文件"},
      {"two arguments",
       "en",
       "commitDone",
       {{"files", 3}, {"short", "abc1234"}},
       "Committed 3 files · abc1234"},
      {"argument order does not matter",
       "en",
       "commitDone",
       {{"short", "abc1234"}, {"files", 1}},
       "Committed 1 file · abc1234"},
      {"missing plural argument", "en", "logsCount", {{"other", 1}}, "{count}"},
      {"missing placeholder argument",
       "en",
       "commitDone",
       {{"files", 2}},
       "Committed 2 files · {short}"},
      {"no arguments at all", "en", "commitDone", {}, "Committed {files} · {short}"},
      {"text in a plural takes other",
       "en",
       "logsCount",
       {{"count", "several"}},
       "several log files"},
      {"decimal text in a plural is a number", "en", "logsCount", {{"count", "1"}}, "1 log file"},
      {"decimal text is written as a number",
       "en",
       "logsCount",
       {{"count", "1234.5"}},
       "1,234.5 log files"},
      {"decimal text matches an exact case", "en", "logsCount", {{"count", "0.0"}}, "No log files"},
      {"text placeholder is written unchanged", "en", "placeholder", {{"v", "1234"}}, "Value 1234"},
      {"number placeholder is formatted", "en", "placeholder", {{"v", 1234}}, "Value 1,234"},
      {"unused arguments are ignored", "en", "placeholder", {{"x", "?"}, {"v", "a"}}, "Value a"},
      {"printf marker is written out", "en", "connected", {}, "Connected · %s"},
      {"lone apostrophe", "en", "possessive", {{"what", "words"}}, "Git's own words"},
      {"literal #", "en", "pullNumber", {{"number", "42"}}, "Pull request #42"},
      {"key in no file", "en", "noSuchKey", {{"n", 1}}, "noSuchKey"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(catalog->Format(c.locale, c.key, c.args), c.want);
  }
}

TEST(CatalogTest, FallsBackAlongTheCandidates) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  struct Case {
    std::string locale;
    std::string key;
    std::string want;
  };
  // "zh_CN.UTF-8" loses its encoding and reaches the Simplified Chinese file, while "zh-TW"
  // implies the Traditional script and so goes to English instead. A syntax error costs only the
  // one message that has it: "appTitle" from the same Chinese file is still found. When the
  // candidates run out, the key itself is the text.
  const std::vector<Case> cases = {
      {"", "appTitle", "Larkspire"},
      {"en", "appTitle", "Larkspire"},
      {"zh-Hans", "appTitle", "百灵"},
      {"zh_CN.UTF-8", "appTitle", "百灵"},
      {"zh-TW", "appTitle", "Larkspire"},
      {"fr", "appTitle", "Larkspire"},
      {"zh-Hans", "onlyEnglish", "Only in English"},      // missing in Chinese
      {"zh-Hans", "brokenInChinese", "Fine in English"},  // a syntax error in Chinese
      {"zh-Hans", "inNeither", "inNeither"},
      {"", "inNeither", "inNeither"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(catalog->Format(c.locale, c.key), c.want) << c.locale << " " << c.key;
  }
}

// Numbers follow the requested locale; plural categories follow the locale
// whose file held the text.
TEST(CatalogTest, DisplayLocaleAndFoundLocale) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  // 1 tells the plural categories apart and 1234 is long enough to need a group separator, so each
  // value tests one of the two locales involved.
  const std::vector<Arg> one = {{"n", 1}};
  const std::vector<Arg> many = {{"n", 1234}};
  // German has no file: English text and rules, German digits.
  EXPECT_EQ(catalog->Format("de", "filesCount", one), "1 file");
  // The two locales show in one text: the separator in "1.234" is German, the plural form "files"
  // is chosen by English rules.
  EXPECT_EQ(catalog->Format("de", "filesCount", many), "1.234 files");
  // Chinese lacks the key: English rules pick "one" for 1.
  EXPECT_EQ(catalog->Format("zh-Hans", "filesCount", one), "1 file");
  // No requested locale: numbers for the found locale.
  EXPECT_EQ(catalog->Format("", "filesCount", many), "1,234 files");
}

// Lists both files but can read only the English one, as when a file exists and its contents
// cannot be fetched.
class FailingFiles final : public FileSet {
 public:
  std::vector<std::string> Names() const override { return {"en.json", "zh-Hans.json"}; }
  base::Result<std::string> Read(std::string_view name) const override {
    if (name == "zh-Hans.json") return base::Fail(base::New("disk on fire"));
    return std::string(R"({"appTitle": "Larkspire"})");
  }
};

TEST(CatalogTest, UnusableFilesAndMembersAddNoTexts) {
  // Building succeeds because only the names are looked at here; the read error arises at the
  // lookup below and turns into a fallback.
  const auto unreadable = Catalog::New(std::make_unique<FailingFiles>(), "en");
  ASSERT_TRUE(unreadable);
  EXPECT_EQ((*unreadable)->Format("zh-Hans", "appTitle"), "Larkspire");

  // The first and last are valid JSON but no object, the middle one does not parse at all; all
  // three leave Chinese without texts.
  for (const std::string& chinese :
       {std::string("[1, 2]"), std::string("{not json"), std::string("\"a string\"")}) {
    const auto catalog =
        MakeCatalog({{"en.json", R"({"appTitle": "Larkspire"})"}, {"zh-Hans.json", chinese}});
    ASSERT_TRUE(catalog);
    EXPECT_EQ(catalog->Format("zh-Hans", "appTitle"), "Larkspire") << chinese;
  }

  // Members are judged one by one: the number and the nested object are left out and found in
  // English, while "ok" beside them still comes from Chinese.
  const auto members = MakeCatalog({
      {"en.json", R"({"number": "English number", "nested": "English nested", "ok": "ok"})"},
      {"zh-Hans.json", R"({"number": 5, "nested": {"a": "b"}, "ok": "好"})"},
  });
  ASSERT_TRUE(members);
  EXPECT_EQ(members->Format("zh-Hans", "number"), "English number");
  EXPECT_EQ(members->Format("zh-Hans", "nested"), "English nested");
  EXPECT_EQ(members->Format("zh-Hans", "ok"), "好");
}

}  // namespace
}  // namespace larkspire::locales

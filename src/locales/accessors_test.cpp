// The generated accessors over the application's catalogue.

#include <gtest/gtest.h>

#include <string>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "locales/test_catalog.h"
#include "testing/matchers.h"

namespace larkspire::locales {
namespace {

std::string chinese() {
  return "zh-Hans";
}

// Leaves the application as the program starts: the embedded catalogue and no
// locale provider.
class AccessorsTest : public ::testing::Test {
 protected:
  void SetUp() override { restore(); }
  void TearDown() override { restore(); }

  static void restore() {
    SetLocaleProvider(nullptr);
    ASSERT_OK_AND_ASSIGN(auto embedded, Catalog::New(EmbeddedFiles(), "en"));
    Register(std::move(embedded));
  }
};

TEST_F(AccessorsTest, EnglishBeforeALocaleProviderExists) {
  EXPECT_EQ(CurrentLocale(), "");
  EXPECT_EQ(AppName(), "Larkspire");
  EXPECT_EQ(LogsCount(0), "No log files");
  EXPECT_EQ(LogsCount(1), "1 log file");
  EXPECT_EQ(LogsCount(2000), "2,000 log files");
  EXPECT_EQ(WorkbenchCommitDone(3, "abc1234"), "Committed 3 files · abc1234");
  // A printf marker is no parameter; the caller fills it in.
  EXPECT_EQ(SettingsAIConnected(), "Connected · %s");
}

TEST_F(AccessorsTest, TheEmbeddedCatalogueHasBothLanguages) {
  EXPECT_EQ(Application().Languages(), (std::vector<std::string>{"en", "zh-Hans"}));
}

TEST_F(AccessorsTest, UseTheLocaleOfTheProvider) {
  // The catalogue files' wording is not settled, so the mechanism is shown
  // with a catalogue of the test's own.
  Register(testing::MakeCatalog({
      {"en.json",
       R"({"appName": "Larkspire", "logsCount": "{count, plural, one {# log file} other {# log files}}"})"},
      {"zh-Hans.json",
       R"({"appName": "百灵", "logsCount": "{count, plural, other {# 个日志文件}}"})"},
  }));
  EXPECT_EQ(AppName(), "Larkspire");
  SetLocaleProvider(chinese);
  EXPECT_EQ(CurrentLocale(), "zh-Hans");
  EXPECT_EQ(AppName(), "百灵");
  EXPECT_EQ(LogsCount(1), "1 个日志文件");
  // A key the registered catalogue lacks gives the key.
  EXPECT_EQ(WorkbenchCommitDone(1, "abc1234"), "workbenchCommitDone");
}

std::string taiwan() {
  return "zh-TW";
}
std::string french() {
  return "fr";
}

TEST_F(AccessorsTest, ShippedCatalogueFollowsTheLocale) {
  SetLocaleProvider(chinese);
  EXPECT_EQ(NavLogs(), "日志");
  EXPECT_EQ(LogsCount(0), "还没有日志文件");
  EXPECT_EQ(LogsCount(1), "1 个日志文件");
  EXPECT_EQ(LogsCount(2000), "2,000 个日志文件");
  EXPECT_EQ(WorkbenchCommitDone(1, "abc1234"), "已提交 1 个文件 · abc1234");
  EXPECT_EQ(AppName(), "Larkspire");

  // No catalogue for traditional Chinese or French: English.
  for (auto* provider : {taiwan, french}) {
    SetLocaleProvider(provider);
    EXPECT_EQ(NavLogs(), "Logs");
    EXPECT_EQ(LogsCount(1), "1 log file");
  }
}

TEST(AccessorsDeathTest, ABrokenBuildStopsTheProgram) {
  EXPECT_EXIT(RegisterOrExit(Catalog::New(
                  std::make_unique<MemoryFiles>(testing::Files{{"zh-Hans.json", "{}"}}), "en")),
              ::testing::ExitedWithCode(1),
              "the text catalogue cannot be built: no catalogue file for the source language en");
}

}  // namespace
}  // namespace larkspire::locales

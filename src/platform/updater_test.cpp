#include "platform/updater.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "testing/temp_repo.h"

namespace larkspire::platform {
namespace {

TEST(UpdaterTest, PreferencesAndLastCheckLastBetweenRuns) {
  larkspire::testing::TempDir dir;
  const std::string path = dir.Join("updater.json");
  base::Time checked;
  {
    Updater fresh(path);
    EXPECT_TRUE(fresh.AutomaticChecks());
    EXPECT_FALSE(fresh.AutomaticDownloads());
    EXPECT_TRUE(fresh.LastCheck().IsZero());
    ASSERT_FALSE(fresh.SetAutomaticChecks(false));
    ASSERT_FALSE(fresh.SetAutomaticDownloads(true));
    ASSERT_FALSE(fresh.CheckNow());
    checked = fresh.LastCheck();
  }
  Updater again(path);
  EXPECT_FALSE(again.AutomaticChecks());
  EXPECT_TRUE(again.AutomaticDownloads());
  EXPECT_FALSE(checked.IsZero());
  EXPECT_EQ(again.LastCheck(), checked) << "to the nanosecond";
}

TEST(UpdaterTest, UnreadableRecordsGiveTheDefaults) {
  larkspire::testing::TempDir dir;
  const std::string path = dir.Join("updater.json");
  for (std::string text :
       {std::string("not json"), std::string("[true]"),
        std::string(R"({"automaticChecks": "no", "lastCheck": "yesterday"})"),
        std::string(R"({"automaticChecks": false, "pad": ")") + std::string(8192, 'x') + "\"}"}) {
    SCOPED_TRACE(text.substr(0, 40));
    ASSERT_FALSE(base::WriteFileAtomic(path, text));
    Updater updater(path);
    EXPECT_TRUE(updater.AutomaticChecks());
    EXPECT_FALSE(updater.AutomaticDownloads());
    EXPECT_TRUE(updater.LastCheck().IsZero());
  }
}

TEST(UpdaterTest, AFailedSaveKeepsTheValueForTheRun) {
  larkspire::testing::TempDir dir;
  Updater updater(dir.Join("missing/updater.json"));
  EXPECT_TRUE(updater.SetAutomaticChecks(false));
  EXPECT_FALSE(updater.AutomaticChecks());
}

}  // namespace
}  // namespace larkspire::platform

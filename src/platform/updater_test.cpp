/*
 * Checks the updater through its file: values written by one instance are read back by a second on
 * the same path, damaged records fall back to the defaults, and saves happen only when needed.
 * Each test has its own temporary folder, so no record carries over.
 */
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
    // Taken from the instance rather than the clock, so it can be compared exactly with what the
    // next one reads.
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
  // The third text is a valid object whose values have the wrong type or no valid time. The fourth
  // is well formed too, but its 8192 bytes of padding exceed the 4096 limit, so its false must not
  // be taken over.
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
  // The folder "missing" does not exist, so every save of this updater fails.
  Updater updater(dir.Join("missing/updater.json"));
  EXPECT_TRUE(updater.SetAutomaticChecks(false));
  EXPECT_FALSE(updater.AutomaticChecks());
  // Set again, it is tried again: the file does not hold it yet.
  EXPECT_TRUE(updater.SetAutomaticChecks(false));
}

// The program sets both preferences at every start: a value that is already
// in effect, from the file or as the default, writes no file.
TEST(UpdaterTest, APreferenceSetToWhatItIsWritesNothing) {
  larkspire::testing::TempDir dir;
  const std::string path = dir.Join("updater.json");
  {
    Updater fresh(path);
    ASSERT_FALSE(fresh.SetAutomaticChecks(true));
    ASSERT_FALSE(fresh.SetAutomaticDownloads(false));
    EXPECT_FALSE(base::ReadFile(path)) << "the defaults need no file";
    // The first real change, so this call creates the file.
    ASSERT_FALSE(fresh.SetAutomaticDownloads(true));
  }
  const std::string written = base::ReadFile(path).value_or("");
  // The extra blank keeps the JSON valid but differs from what save() writes, so a needless
  // rewrite would remove it and show up below.
  ASSERT_FALSE(base::WriteFileAtomic(path, written + " "));  // marks the file as ours
  Updater again(path);
  ASSERT_FALSE(again.SetAutomaticChecks(true));
  ASSERT_FALSE(again.SetAutomaticDownloads(true));
  EXPECT_EQ(base::ReadFile(path).value_or(""), written + " ");
  ASSERT_FALSE(again.SetAutomaticChecks(false));
  // A new instance reads the file, which proves the change was saved and not just held in memory.
  EXPECT_FALSE(Updater(path).AutomaticChecks());
}

}  // namespace
}  // namespace larkspire::platform

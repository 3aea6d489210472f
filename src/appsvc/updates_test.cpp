/*
 * Tests Updates with a default updater and with one whose file cannot be written, checking both
 * the values read back and the log lines left behind.
 */
#include "appsvc/updates.h"

#include <gtest/gtest.h>

#include "testing/log_capture.h"
#include "testing/temp_repo.h"

namespace larkspire::appsvc {
namespace {

TEST(Updates, PreferencesRoundTrip) {
  testing::RecordingLogger log;
  Updates updates(log.logger);
  EXPECT_TRUE(updates.AutomaticChecks());
  EXPECT_FALSE(updates.AutomaticDownloads());
  // checks runs false, false, true, true while downloads alternates true, false, so each setting
  // leaves its default and returns to it.
  for (bool checks : {false, true}) {
    for (bool downloads : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "checks " << checks << " downloads " << downloads);
      updates.SetAutomaticChecks(checks);
      updates.SetAutomaticDownloads(downloads);
      EXPECT_EQ(updates.AutomaticChecks(), checks);
      EXPECT_EQ(updates.AutomaticDownloads(), downloads);
    }
  }
  auto records = log.handler->Records();
  // Four combinations with two setter calls each make 8 records, which leaves no room for a save
  // warning.
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[0].Message, "automatic update checks changed");
  EXPECT_FALSE(testing::AttrOf<bool>(records[0], "enabled"));
  EXPECT_EQ(records[1].Message, "automatic update downloads changed");
  EXPECT_TRUE(testing::AttrOf<bool>(records[1], "enabled"));
}

TEST(Updates, CheckRecordsWhenItWasAsked) {
  testing::RecordingLogger log;
  Updates updates(log.logger);
  EXPECT_TRUE(updates.LastCheck().IsZero());
  const base::Time before = base::Time::Now();
  updates.Check();
  EXPECT_FALSE(updates.LastCheck().IsZero());
  // Equal times must pass, since the clock may not have advanced between the two readings.
  EXPECT_FALSE(updates.LastCheck() < before);
  EXPECT_EQ(log.handler->TakeLines(), std::vector<std::string>{"INFO checking for updates"});
}

TEST(Updates, AnUnsavedPreferenceIsWarnedAndKept) {
  larkspire::testing::TempDir dir;
  testing::RecordingLogger log;
  // Nothing creates the directory "missing", so saving the file in it fails.
  Updates updates(log.logger,
                  std::make_shared<platform::Updater>(dir.Join("missing/updater.json")));
  updates.SetAutomaticDownloads(true);
  EXPECT_TRUE(updates.AutomaticDownloads());
  auto lines = log.handler->TakeLines();
  // The warning comes first because the setter saves before it logs the change.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("WARN update preferences could not be saved")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("INFO automatic update downloads changed")) << lines[1];
}

}  // namespace
}  // namespace larkspire::appsvc

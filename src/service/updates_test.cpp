/*
 * Checks the defaults of Updates, that each setter's value is read back, and what gets logged,
 * with a recording logger in place of a real one.
 */
#include "service/updates.h"

#include <gtest/gtest.h>

#include "testing/log_capture.h"

namespace larkspire::service {
namespace {

TEST(Updates, PreferencesRoundTrip) {
  testing::RecordingLogger log;
  Updates updates(log.logger);
  EXPECT_TRUE(updates.AutomaticChecks());
  EXPECT_FALSE(updates.AutomaticDownloads());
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
  // Two values of checks times two of downloads make four rounds of two setter calls, so 8
  // records: a setter logs even when the value stays the same. The first two come from the round
  // with checks false and downloads true.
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
  // Not earlier, rather than later, because two close clock readings may be equal.
  EXPECT_FALSE(updates.LastCheck() < before);
  EXPECT_EQ(log.handler->TakeLines(), std::vector<std::string>{"INFO checking for updates"});
}

}  // namespace
}  // namespace larkspire::service

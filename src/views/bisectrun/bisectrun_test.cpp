// The automated bisect dialog on its part: the output ring, the command
// check, the panels from the form to its review and back, and a run of
// `git bisect run` over 200 commits refused before it started.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/bisectrun/bisectrun_fixture.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

TEST(BisectOutputRing, KeepsTheNewestWithinLinesAndBytes) {
  struct Case {
    const char* name;
    int lines;
    size_t width;
    size_t wantLines;
  };
  // A line costs its length plus one byte. At 300 bytes that is 301 each, so 81 lines take 24,381
  // bytes and an 82nd would make 24,682, over the limit. The single 30,000-byte line is over it
  // too, yet the newest line is kept.
  const std::vector<Case> cases = {
      {"500 short lines keep the last 200", 500, 3, 200},
      {"300-byte lines stop at 24,576 bytes", 100, 300, 81},
      {"one line of 30,000 bytes stays alone", 1, 30'000, 1},
  };
  for (const Case& c : cases) {
    BisectOutputRing ring;
    for (int i = 0; i < c.lines; ++i) {
      std::string line = std::to_string(i);
      // Pads with dots or cuts to the width. The highest number at width 3 is 499, so the check on
      // the last line still finds its whole number.
      line.resize(c.width, '.');
      ring.append(line);
    }
    EXPECT_EQ(ring.lines.size(), c.wantLines) << c.name;
    EXPECT_TRUE(ring.lines.back().starts_with(std::to_string(c.lines - 1))) << c.name;
    int64_t bytes = 0;
    // Recounts from the lines left, to catch a running total that drifts when old lines are
    // dropped.
    for (const auto& l : ring.lines) bytes += static_cast<int64_t>(l.size()) + 1;
    EXPECT_EQ(ring.bytes, bytes) << c.name;
  }
  // A long line pushes out everything before it.
  BisectOutputRing ring;
  ring.append("a");
  ring.append(std::string(30'000, 'x'));
  EXPECT_EQ(ring.lines.size(), 1u);
}

TEST(BisectCommand, OneTo4096BytesWithoutNUL) {
  struct Case {
    std::string command;
    bool ok;
  };
  // The limit applies after trimming: two spaces, 4096 characters and a newline make 4099 bytes
  // and still pass. The NUL case gives its length, since a plain literal would end at the NUL.
  const std::vector<Case> cases = {
      {"", false},
      {"   ", false},
      {"make test", true},
      {std::string(4096, 'x'), true},
      {"  " + std::string(4096, 'x') + "\n", true},
      {std::string(4097, 'x'), false},
      {std::string("true\0x", 6), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bisectCommandValid(c.command), c.ok) << c.command.size();
  }
}

class BisectRunTest : public BisectRunOn<GitPartTest<BisectRunPart, registerBisectRun>> {};

TEST_F(BisectRunTest, FormReviewBackAndRecentCommits) {
  app_->openBisectRun();
  EXPECT_TRUE(app_->bisectRunOpen);
  EXPECT_EQ(app_->bisectRunBad, "HEAD");
  EXPECT_TRUE(app_->bisectRunGood.empty());
  host_.Drain();
  ASSERT_EQ(app_->bisectRunRecent.size(), 6u);
  // The recent commits run from newest to oldest: the tip is hashes_[199], so index 3 is
  // hashes_[196].
  app_->useBisectRunRecent(app_->bisectRunRecent[3].Hash);
  EXPECT_EQ(app_->bisectRunGood, hashes_[196]);

  // One byte over the limit. The request itself must refuse it and set an error, and the next
  // valid request must clear that error.
  app_->bisectRunCommand = std::string(4097, 'x');
  EXPECT_FALSE(app_->bisectRunCanReview());
  app_->requestBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  EXPECT_FALSE(app_->bisectRunError.empty());
  app_->bisectRunCommand = " true ";
  EXPECT_TRUE(app_->bisectRunCanReview());
  app_->requestBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Confirm);
  EXPECT_TRUE(app_->bisectRunError.empty());
  EXPECT_EQ(app_->bisectRunRangeLabel(), hashes_[196] + "..HEAD");
  app_->backBisectRun();
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  // Going back keeps the command as typed, with its spaces.
  EXPECT_EQ(app_->bisectRunCommand, " true ");
}

TEST_F(BisectRunTest, ARefusedRunGoesBackToTheFormWithItsMessage) {
  run(hashes_.back(), "true");  // good and bad are the same commit
  EXPECT_EQ(app_->bisectRunPanel(), BisectPanel::Form);
  EXPECT_EQ(app_->bisectRunError, L::ErrorsGitBisectRange());
  expectRestored();
}

}  // namespace
}  // namespace larkspire::views

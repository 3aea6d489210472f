// The conflict memory's rules without Git: the list heights, the dialog's
// refusals (no repository, a bare one, a blank path to forget) and the
// state a repository switch leaves.

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "views/rerere/confirms.h"
#include "views/rerere/rerere_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

// The feature's part on the session alone.
using Record = OnePart<RererePart>;

namespace L = locales;

// No rows still take the height of one. 8 rows of 18 give 144 unchanged, while 9 would give 162
// and 7 rows of 24 would give 168: both stop at 160.
TEST(RerereListHeight, OneRowAtLeastAndAtMost160) {
  const struct {
    int count, row, want;
  } cases[] = {
      {0, 18, 18}, {1, 18, 18}, {5, 18, 90},  {8, 18, 144}, {9, 18, 160},    {20, 18, 160},
      {0, 24, 24}, {1, 24, 24}, {6, 24, 144}, {7, 24, 160}, {1000, 24, 160},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rerereListHeight(c.count, c.row), c.want) << c.count << "×" << c.row;
  }
}

class RerereAppTest : public ::testing::Test {
 protected:
  // registerRerere puts the forget confirmation's row and action into the session's tables before
  // a test asks for it.
  void SetUp() override { app_ = newOnePart(&host_, registerRerere); }
  // Declared before app_, which is given its address: members go in reverse order, so the host
  // outlives the part.
  FakeHost host_;
  std::unique_ptr<Record> app_;
};

TEST_F(RerereAppTest, ForgetAsksWithTheTrimmedPathAndIgnoresABlankOne) {
  for (const char* blank : {"", "   ", "\t\n"}) {
    app_->requestForgetRerere(blank);
    EXPECT_FALSE(app_->confirmOpen()) << blank;
  }
  app_->requestForgetRerere("  dir/a.txt \n");
  EXPECT_TRUE(app_->confirmOpen());
  const auto* asked = app_->confirming<rerere::ConfirmRerereForget>();
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->path, "dir/a.txt");
}

TEST_F(RerereAppTest, NothingOpensWithoutARepositoryOrAGitService) {
  app_->openRerere();
  EXPECT_FALSE(app_->rerereOpen);
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app_->gitRepo = repo;
  app_->openRerere();  // no Git service
  EXPECT_FALSE(app_->rerereOpen);
  // The empty task list shows that neither refused opening queued a load.
  EXPECT_TRUE(host_.tasks.empty());
}

// The first case meets all four conditions and each later one breaks a single condition, so the
// name of a failing case tells which check is concerned. The state is written straight into the
// part; no task runs.
TEST_F(RerereAppTest, TheButtonNeedsMemoryOnAConflictWithPathsLeft) {
  const struct {
    const char* name;
    bool enabled, conflict, busy;
    std::vector<std::string> remaining;
    bool want;
  } cases[] = {
      {"all set", true, true, false, {"a"}, true},
      {"memory off", false, true, false, {"a"}, false},
      {"no conflict", true, false, false, {"a"}, false},
      {"nothing left", true, true, false, {}, false},
      {"busy", true, true, true, {"a"}, false},
  };
  for (const auto& c : cases) {
    app_->rerereStatus.Enabled = c.enabled;
    app_->rerereStatus.HasConflict = c.conflict;
    app_->rerereStatus.Remaining = c.remaining;
    app_->rerereBusy = c.busy;
    EXPECT_EQ(app_->rerereCanApply(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace larkspire::views

// The session tells a write once: the status is read again when the change
// can show there, and every subscriber hears of it; nothing is told while no
// repository is shown or one opens.

#include <gtest/gtest.h>

#include <vector>

#include "testing/temp_repo.h"
#include "views/app.h"
#include "views/framework/git_app_fixture.h"

namespace larkspire::views {
namespace {

class SessionTest : public GitAppTest {
 protected:
  void SetUp() override {
    repo_.Commit("first");
    open(repo_.Root());
    app_->repoEvents.onChanged([this](const model::RepoChange& c) { heard_.push_back(c); });
    host_.Drain();
  }

  testing::TempRepo repo_;
  std::vector<model::RepoChange> heard_;
};

TEST_F(SessionTest, AWriteIsToldOnceAndReadsTheStatusOnlyWhereItShows) {
  struct Case {
    const char* name;
    model::RepoChange change;
    bool reads;  // a status read follows
  } cases[] = {
      {"index", {.index = true}, true},        {"refs", {.refs = true}, true},
      {"work tree", {.worktree = true}, true}, {"operation", {.operation = true}, true},
      {"config", {.config = true}, false},     {"stashes", {.stashes = true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard_.clear();
    const uint64_t reads = app_->gitStatusReads;
    app_->repoWritten(c.change);
    host_.Drain();
    ASSERT_EQ(heard_.size(), 1u);
    EXPECT_EQ(heard_[0], c.change);
    EXPECT_EQ(app_->gitStatusReads - reads, c.reads ? 1u : 0u);
  }
}

TEST_F(SessionTest, NothingIsToldWithoutAShownRepositoryOrForAnEmptyChange) {
  app_->repoWritten({});
  EXPECT_TRUE(heard_.empty());

  app_->gitOpening = true;
  app_->repoWritten(model::RepoChange::All());
  EXPECT_TRUE(heard_.empty());
  app_->gitOpening = false;

  // The watcher's report for another repository is not the shown one's.
  EXPECT_FALSE(app_->repoChanged("/elsewhere", {model::RepoChange::All()}));
  EXPECT_TRUE(heard_.empty());
  EXPECT_TRUE(app_->repoChanged(app_->gitRepo->ID, {{.refs = true}}));
  host_.Drain();
  ASSERT_EQ(heard_.size(), 1u);
  EXPECT_TRUE(heard_[0].refs);
}

}  // namespace
}  // namespace larkspire::views

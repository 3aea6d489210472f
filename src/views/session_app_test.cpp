// The session in the whole window: nothing is told without a shown
// repository, while one opens or for an empty change, and the workbench
// passes on the watcher's report for the shown repository alone.

#include <gtest/gtest.h>

#include "views/git_app_fixture.h"
#include "views/session/session_writes_fixture.h"

namespace larkspire::views {
namespace {

class SessionTest : public SessionWritesOn<GitAppTest> {};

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

// The commit bar's undo notice over the workbench part alone and a real
// repository, offscreen: a discard shows it, and it hides after 60 seconds of
// the bar's clock.

#include <gtest/gtest.h>

#include "views/workbench/widgets/undo_notice_fixture.h"
#include "views/workbench/widgets/workbench_window_fixture.h"

namespace larkspire::views {
namespace {

class UndoNoticeTest : public UndoNoticeOn<RepoWorkbenchTest> {};

TEST_F(UndoNoticeTest, HidesAfterSixtySecondsOfTheClock) {
  ASSERT_NO_FATAL_FAILURE(discard());
  now_ = now_.Add(std::chrono::seconds(59));
  view->sync();
  EXPECT_TRUE(bar()->recoveryHint()->isVisible());

  now_ = app->gitSnapshotAt().Add(std::chrono::seconds(60));
  view->sync();
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
  EXPECT_FALSE(app->gitLastSnapshot().ID.empty()) << "kept until past 60 s";

  now_ = now_.Add(std::chrono::milliseconds(1));
  view->sync();
  EXPECT_FALSE(bar()->recoveryHint()->isVisible());
  EXPECT_TRUE(app->gitLastSnapshot().ID.empty());
}

}  // namespace
}  // namespace larkspire::views

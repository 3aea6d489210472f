// The pull-from modal over the sync part alone, offscreen: it opens on the
// upstream with the branch field focused, its pull button follows the typed
// branch, Enter on blanks is the validation error, and it follows the
// remotes list.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/kit/shown_text.h"
#include "views/session/part_fixture.h"
#include "views/sync/sync_part.h"
#include "views/sync/widgets/sync_modals.h"

namespace larkspire::views {
namespace {

class PullFromModalTest : public PartTest<SyncPart, registerSync, QtAppTest> {
 protected:
  PullFromModalTest() {
    registerSyncModals(dialogs_.dialogs(), *app_);
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
    for (const char* name : {"origin", "team/upstream"}) {
      model::Remote r;
      r.Name = name;
      app_->gitRemotes.push_back(r);
    }
    model::Worktree st;
    st.Branch = "feature";
    st.Upstream = "team/upstream/feature";
    app_->gitStatus = st;
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = dialogs_.panel(kPullFromDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }
  // Lets queued syncs run.
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(PullFromModalTest, OpensOnTheUpstreamAndFollowsTheBranchAndTheRemotes) {
  app_->openPullFrom();
  dialogs_.sync();
  settle();
  auto* remote = part<QComboBox>("pullFromRemote");
  auto* branch = part<QLineEdit>("pullFromBranch");
  auto* pull = part<kit::KitButton>("pullFromAction");
  ASSERT_TRUE(remote && branch && pull);
  EXPECT_EQ(remote->count(), 2);
  EXPECT_EQ(remote->currentText().toStdString(), "team/upstream");
  EXPECT_EQ(branch->text().toStdString(), "feature");
  EXPECT_TRUE(branch->hasFocus());
  EXPECT_TRUE(pull->isEnabled());

  // Blanks: the button goes off, and Enter gives the validation error.
  branch->selectAll();
  QTest::keyClicks(branch, "   ");
  EXPECT_EQ(app_->pullFromBranch, "   ");
  EXPECT_FALSE(pull->isEnabled());
  QTest::keyClick(branch, Qt::Key_Return);
  EXPECT_EQ(app_->errorCode(), "validation");
  EXPECT_TRUE(host_.tasks.empty() ||
              std::ranges::find(host_.tasks, "git.pull.remote") == host_.tasks.end());

  // The chosen remote removed: the first one left; none left closes it.
  app_->gitRemotes.pop_back();
  dialogs_.sync();
  EXPECT_EQ(remote->currentText().toStdString(), "origin");
  EXPECT_EQ(app_->pullFromRemote, "origin");
  app_->gitRemotes.clear();
  dialogs_.sync();
  dialogs_.sync();
  EXPECT_FALSE(app_->pullFromOpen);
}

// The remote chosen is pulled by its own name, also one that is not UTF-8.
TEST_F(PullFromModalTest, TheChosenRemoteKeepsItsBytes) {
  model::Remote odd;
  odd.Name = "o\xffx";
  app_->gitRemotes.push_back(odd);
  app_->openPullFrom();
  dialogs_.sync();
  settle();
  auto* remote = part<QComboBox>("pullFromRemote");
  ASSERT_TRUE(remote);
  ASSERT_EQ(remote->count(), 3);
  emit remote->activated(2);
  EXPECT_EQ(app_->pullFromRemote, "o\xffx");
  EXPECT_EQ(remote->currentIndex(), 2);
  EXPECT_EQ(remote->currentText(), kit::shownText("o\xffx"));
}

}  // namespace
}  // namespace larkspire::views

// The pull-from modal in a window, offscreen: it opens on the upstream with
// the branch field focused, its pull button follows the typed branch, Enter
// on blanks is the validation error, and it follows the remotes list.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/kit.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

class PullFromModalTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    view->dialogs().setAnimated(false);
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app->gitRepo = repo;
    for (const char* name : {"origin", "team/upstream"}) {
      model::Remote r;
      r.Name = name;
      app->gitRemotes.push_back(r);
    }
    model::Worktree st;
    st.Branch = "feature";
    st.Upstream = "team/upstream/feature";
    app->gitStatus = st;
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = view->dialogs().panel(kPullFromDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }
};

TEST_F(PullFromModalTest, OpensOnTheUpstreamAndFollowsTheBranchAndTheRemotes) {
  app->openPullFrom();
  view->sync();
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
  EXPECT_EQ(app->pullFromBranch, "   ");
  EXPECT_FALSE(pull->isEnabled());
  QTest::keyClick(branch, Qt::Key_Return);
  EXPECT_EQ(app->errorCode, "validation");
  EXPECT_TRUE(host.tasks.empty() ||
              std::ranges::find(host.tasks, "git.pull.remote") == host.tasks.end());

  // The chosen remote removed: the first one left; none left closes it.
  app->gitRemotes.pop_back();
  view->sync();
  EXPECT_EQ(remote->currentText().toStdString(), "origin");
  EXPECT_EQ(app->pullFromRemote, "origin");
  app->gitRemotes.clear();
  view->sync();
  view->sync();
  EXPECT_FALSE(app->pullFromOpen);
}

}  // namespace
}  // namespace larkspire::views

// The push dialogs offscreen over the push part alone, a real repository and
// a local bare remote: a blocking finding needs the typed word, and Enter in
// the phrase field confirms and pushes; push-as keeps its Push button off
// for a blank branch.

#include "views/push/widgets/push_modals.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "base/context.h"
#include "base/strings.h"
#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/push/push_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class PushModalsTest : public GitPartTest<PushPart, registerPush, QtAppTest> {
 protected:
  PushModalsTest() : origin_(true) {
    registerPushModals(dialogs_.dialogs(), *app_);
    repo_.CommitFile("a.txt", "a\n", "first");
    repo_.Git({"remote", "add", "origin", origin_.Root()});
    repo_.Git({"push", "-q", "-u", "origin", "main"});
  }
  // Shows the repository with its remotes listed, as the window's remotes
  // list holds them once a repository is shown.
  void openRepo() {
    open(repo_.Root());
    auto listed =
        app_->services().Remotes()->Remotes(base::Context::Background(), app_->gitRepo->ID);
    ASSERT_TRUE(listed) << listed.error().what();
    app_->gitRemotes = *listed;
  }
  std::string originTip() {
    return std::string(base::TrimSpace(origin_.Git({"rev-parse", "refs/heads/main"})));
  }
  template <class W>
  W* shown(const char* name) {
    W* w = dialogs_.find<W>(name);
    return w && w->isVisible() ? w : nullptr;
  }
  testing::TempRepo repo_;
  testing::TempRepo origin_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(PushModalsTest, EnterInThePhraseFieldConfirmsAndPushes) {
  repo_.Write("conf.env", "aws_key_id = AKIAQWERTYUIOPASDFGH\n");
  const std::string head = repo_.Commit("key");
  openRepo();
  const std::string before = originTip();
  app_->runPush({});
  dialogs_.pump();
  QLineEdit* phrase = shown<QLineEdit>("pushPreflightPhrase");
  ASSERT_NE(phrase, nullptr);
  auto* confirm = shown<QPushButton>("pushPreflightConfirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_FALSE(confirm->isEnabled());

  phrase->setFocus();
  QTest::keyClicks(phrase, "pushed");
  dialogs_.pump();
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClick(phrase, Qt::Key_Return);
  dialogs_.pump();
  EXPECT_EQ(originTip(), before) << "Enter with the wrong word does nothing";
  EXPECT_TRUE(app_->pushPreflightOpen);

  phrase->clear();
  QTest::keyClicks(phrase, " PUSH ");
  dialogs_.pump();
  EXPECT_TRUE(confirm->isEnabled());
  QTest::keyClick(phrase, Qt::Key_Return);
  dialogs_.pump();
  EXPECT_FALSE(app_->pushPreflightOpen);
  EXPECT_EQ(originTip(), head);
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
}

TEST_F(PushModalsTest, PushAsNeedsABranchName) {
  openRepo();
  app_->openPushAs();
  dialogs_.pump();
  auto* branch = shown<QLineEdit>("pushAsBranch");
  auto* push = shown<QPushButton>("pushAsPush");
  ASSERT_NE(branch, nullptr);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(branch->text().toStdString(), "main");
  EXPECT_TRUE(branch->hasFocus()) << "the branch field is focused when shown";
  EXPECT_TRUE(push->isEnabled());
  branch->selectAll();
  QTest::keyClicks(branch, "   ");
  dialogs_.pump();
  EXPECT_FALSE(push->isEnabled());
}

}  // namespace
}  // namespace larkspire::views

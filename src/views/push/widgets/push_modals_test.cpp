// The push dialogs offscreen in a whole window over a real repository and a
// local bare remote: a blocking finding needs the typed word, and Enter in
// the phrase field confirms and pushes; push-as keeps its Push button off
// for a blank branch.

#include "views/push/widgets/push_modals.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "base/strings.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class PushModalsTest : public RepoWindowTest {
 protected:
  PushModalsTest() : origin_(true) {
    repo.CommitFile("a.txt", "a\n", "first");
    repo.Git({"remote", "add", "origin", origin_.Root()});
    repo.Git({"push", "-q", "-u", "origin", "main"});
  }
  std::string originTip() {
    return std::string(base::TrimSpace(origin_.Git({"rev-parse", "refs/heads/main"})));
  }
  template <class W>
  W* shown(const char* name) {
    W* w = view->findChild<W*>(name);
    return w && w->isVisible() ? w : nullptr;
  }
  testing::TempRepo origin_;
};

TEST_F(PushModalsTest, EnterInThePhraseFieldConfirmsAndPushes) {
  repo.Write("conf.env", "aws_key_id = AKIAQWERTYUIOPASDFGH\n");
  const std::string head = repo.Commit("key");
  openRepoWindow();
  const std::string before = originTip();
  app->runPush({});
  pump();
  QLineEdit* phrase = shown<QLineEdit>("pushPreflightPhrase");
  ASSERT_NE(phrase, nullptr);
  auto* confirm = shown<QPushButton>("pushPreflightConfirm");
  ASSERT_NE(confirm, nullptr);
  EXPECT_FALSE(confirm->isEnabled());

  phrase->setFocus();
  QTest::keyClicks(phrase, "pushed");
  pump();
  EXPECT_FALSE(confirm->isEnabled());
  QTest::keyClick(phrase, Qt::Key_Return);
  pump();
  EXPECT_EQ(originTip(), before) << "Enter with the wrong word does nothing";
  EXPECT_TRUE(app->pushPreflightOpen);

  phrase->clear();
  QTest::keyClicks(phrase, " PUSH ");
  pump();
  EXPECT_TRUE(confirm->isEnabled());
  QTest::keyClick(phrase, Qt::Key_Return);
  pump();
  EXPECT_FALSE(app->pushPreflightOpen);
  EXPECT_EQ(originTip(), head);
  EXPECT_TRUE(app->errorMsg.empty()) << app->errorMsg;
}

TEST_F(PushModalsTest, PushAsNeedsABranchName) {
  openRepoWindow();
  app->openPushAs();
  pump();
  auto* branch = shown<QLineEdit>("pushAsBranch");
  auto* push = shown<QPushButton>("pushAsPush");
  ASSERT_NE(branch, nullptr);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(branch->text().toStdString(), "main");
  EXPECT_TRUE(branch->hasFocus()) << "the branch field is focused when shown";
  EXPECT_TRUE(push->isEnabled());
  branch->selectAll();
  QTest::keyClicks(branch, "   ");
  pump();
  EXPECT_FALSE(push->isEnabled());
}

}  // namespace
}  // namespace larkspire::views

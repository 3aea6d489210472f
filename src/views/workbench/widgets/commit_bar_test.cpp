// The commit bar in a real window over a real repository, offscreen: a
// message typed into the field and Ctrl+Enter make the commit, and texts App
// puts into the field (the amend prefill, a commit emptying the focused
// field) reach it.

#include "views/workbench/widgets/commit_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "base/strings.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/test_fakes.h"
#include "views/window/repo_window_fixture.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {
namespace {

class CommitBarWidgetTest : public RepoWindowTest {
 protected:
  void SetUp() override {
    repo.Git({"config", "user.name", "Tester"});
    repo.Git({"config", "user.email", "tester@example.com"});
    repo.CommitFile("a.txt", "a\n", "Add a");
    ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  }

  CommitBar* bar() {
    WorkbenchMain* main = workbench();
    return main ? main->commitBar() : nullptr;
  }

  std::string headSubject() {
    return std::string(base::TrimSpace(repo.Git({"log", "-1", "--format=%s"})));
  }
};

TEST_F(CommitBarWidgetTest, TypingAMessageAndCtrlEnterCommitsTheStagedFile) {
  repo.Write("b.txt", "b\n");
  repo.Git({"add", "b.txt"});
  app->refreshGit();
  pump();
  ASSERT_TRUE(bar());
  QPlainTextEdit* field = bar()->messageField();
  ASSERT_TRUE(field->isVisible());
  EXPECT_FALSE(bar()->commitButton()->isEnabled());

  field->setFocus();
  QTest::keyClicks(field, "Add b");
  pump();
  EXPECT_EQ(app->gitCommitMessage, "Add b");
  EXPECT_EQ(bar()->counterLabel()->text(), "5/72");
  EXPECT_TRUE(bar()->commitButton()->isEnabled());

  QTest::keySequence(field, QKeySequence("Ctrl+Return"));
  pump();
  EXPECT_EQ(headSubject(), "Add b");
  EXPECT_EQ(field->toPlainText(), "");
  EXPECT_TRUE(bar()->commitHint()->isVisible());
  EXPECT_FALSE(bar()->commitButton()->isEnabled());
}

TEST_F(CommitBarWidgetTest, TheAmendBoxFillsAnEmptyFieldFromHead) {
  ASSERT_TRUE(bar());
  QPlainTextEdit* field = bar()->messageField();
  QTest::mouseClick(bar()->amendBox(), Qt::LeftButton);
  pump();
  EXPECT_TRUE(app->gitAmend);
  EXPECT_EQ(field->toPlainText(), "Add a");
  EXPECT_TRUE(bar()->commitButton()->isEnabled());  // an amend may change only the message

  // The user's edit after the prefill is theirs.
  field->setFocus();
  field->moveCursor(QTextCursor::End);
  QTest::keyClicks(field, "!");
  pump();
  EXPECT_EQ(app->gitCommitMessage, "Add a!");
  QTest::keySequence(field, QKeySequence("Ctrl+Return"));
  pump();
  EXPECT_EQ(headSubject(), "Add a!");
  EXPECT_EQ(std::string(base::TrimSpace(repo.Git({"rev-list", "--count", "HEAD"}))), "1");
  EXPECT_FALSE(bar()->amendBox()->isChecked());
}

}  // namespace
}  // namespace larkspire::views

// The commit bar in a real window over a real repository, offscreen: a
// message typed into the field and Ctrl+Enter make the commit, and texts App
// puts into the field (the amend prefill, a commit emptying the focused
// field) reach it; the options and links stay where they are as the bar's
// texts come and go.

#include "views/workbench/widgets/commit_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include "base/strings.h"
#include "locales/application.h"
#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/plain_ai_fake.h"
#include "views/test_fakes.h"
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

// What the pointer may be over while the bar changes: the field, the two
// options and the AI link stay where they were when the counter appears,
// the amend prefill fills the field, a commit shortens the summary and
// reads the recent messages again, an AI turn runs and its suggestion waits.
TEST_F(CommitBarWidgetTest, TheFieldOptionsAndLinksStayPutAsTheBarChanges) {
  FrameworkFixture::services(*app).AI = std::make_shared<PlainAI>();
  pump();
  ASSERT_TRUE(bar());
  ASSERT_TRUE(bar()->recentButton()->isVisible());
  ASSERT_TRUE(bar()->aiDraftLink()->isVisible());
  QWidget* window = view.get();
  const auto at = [window](QWidget* w) { return w->mapTo(window, QPoint(0, 0)); };
  const auto places = [&] {
    return std::vector<QPoint>{at(bar()->messageField()), at(bar()->signoffBox()),
                               at(bar()->amendBox()), at(bar()->aiDraftLink())};
  };
  const std::vector<QPoint> opened = places();

  QPlainTextEdit* field = bar()->messageField();
  field->setFocus();
  QTest::keyClicks(field, "A");
  pump();
  ASSERT_TRUE(bar()->counterLabel()->isVisible());
  EXPECT_EQ(places(), opened) << "the counter appeared";
  QTest::keyClicks(field, "dd a longer subject");
  pump();
  EXPECT_EQ(places(), opened) << "the counter has two digits";
  field->clear();
  pump();
  QTest::mouseClick(bar()->amendBox(), Qt::LeftButton);
  pump();
  ASSERT_EQ(field->toPlainText(), "Add a");
  EXPECT_EQ(places(), opened) << "the amend prefill";
  QTest::mouseClick(bar()->amendBox(), Qt::LeftButton);
  field->clear();
  pump();

  repo.Write("b.txt", "b\nb\nb\n");
  repo.Git({"add", "b.txt"});
  app->refreshGit();
  pump();
  const std::vector<QPoint> staged = places();
  field->setFocus();
  QTest::keyClicks(field, "Add b");
  QTest::keySequence(field, QKeySequence("Ctrl+Return"));
  pump();
  ASSERT_EQ(headSubject(), "Add b");
  EXPECT_EQ(places(), staged) << "after the commit";

  app->aiBusy = true;
  pump();
  EXPECT_TRUE(bar()->aiDraftLink()->isVisible());
  EXPECT_FALSE(bar()->aiDraftLink()->isEnabled());
  EXPECT_TRUE(bar()->aiWorking()->isVisible());
  EXPECT_EQ(places(), staged) << "while an AI turn runs";
  app->aiBusy = false;
  app->aiPreview = "Describe the suggestion";
  pump();
  ASSERT_TRUE(bar()->aiPreviewRow()->isVisible());
  EXPECT_EQ(places(), staged) << "a suggestion waits";
  app->aiPreview.clear();
  // A row that hides shrinks the bar and then the workbench's layout, a
  // turn of the event loop each.
  for (int turn = 0; turn < 3; ++turn) pump();
  EXPECT_EQ(places(), staged) << "after the AI turn";
}

std::string barLocale;
std::string barLocaleNow() {
  return barLocale;
}

// Sign off and Amend do not move as the staged summary grows from nothing
// to many files and lines, in either language.
TEST_F(CommitBarWidgetTest, TheOptionsStayPutAsTheStagedSummaryGrows) {
  struct Restore {
    ~Restore() { locales::SetLocaleProvider(nullptr); }
  } restore;
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    barLocale = language;
    locales::SetLocaleProvider(&barLocaleNow);
    testing::TempRepo grown;
    grown.Git({"config", "user.name", "Tester"});
    grown.Git({"config", "user.email", "tester@example.com"});
    grown.CommitFile("a.txt", "a\n", "Add a");
    app->openRepo(grown.Root());
    pump();
    ASSERT_TRUE(bar());
    QWidget* window = view.get();
    const auto places = [&] {
      return std::vector<QPoint>{bar()->signoffBox()->mapTo(window, QPoint(0, 0)),
                                 bar()->amendBox()->mapTo(window, QPoint(0, 0))};
    };
    const std::vector<QPoint> none = places();
    std::string lines;
    for (int files = 1, at = 0; files <= 121; files *= 11) {
      for (; at < files; ++at) {
        lines += "line\n";
        grown.Write("f" + std::to_string(at) + ".txt", lines);
      }
      grown.Git({"add", "-A"});
      app->refreshGit();
      pump();
      ASSERT_EQ(app->gitStatus->Staged, files);
      EXPECT_EQ(places(), none) << files << " files staged: "
                                << bar()->findChild<QWidget*>("commitSummary")->width();
    }
  }
}

}  // namespace
}  // namespace larkspire::views

// The pull request list and the create dialog offscreen over the pull
// request part alone, a real repository and the real forge service talking
// to a loopback server: the rows show, "Checks" of a row loads its checks,
// "Create pull request" opens the create dialog above the list with the
// newest subject, a blank title disables its action, Escape closes only the
// top dialog, and every piece of a row keeps its room.

#include "views/pullrequests/widgets/pullrequests_modal.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/pullrequests/widgets/forge_fixture.h"

namespace larkspire::views {
namespace {

class PullRequestsModalTest : public ForgePartTest {
 protected:
  PullRequestsModalTest() { answerPulls(server); }
};

TEST_F(PullRequestsModalTest, ListChecksAndTheCreateDialogThroughTheWidgets) {
  ASSERT_NO_FATAL_FAILURE(openForgeRepo());
  app_->openPullRequests();
  pump();
  ASSERT_TRUE(app_->forgeOpen);
  ASSERT_NE(shown<QWidget>("pullRequestsModal"), nullptr);
  auto rows = shownAll<QFrame>("pullRequestRow");
  ASSERT_EQ(rows.size(), 2u);
  auto* title = rows[0]->findChild<QLabel*>("pullRequestTitle");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->textFormat(), Qt::PlainText);
  EXPECT_TRUE(title->text().contains("<b>Bold</b>")) << title->text().toStdString();
  // The second row has no web page.
  auto* open2 = rows[1]->findChild<QPushButton*>("pullRequestOpen");
  ASSERT_NE(open2, nullptr);
  EXPECT_FALSE(open2->isEnabled());
  ASSERT_NE(shown<QWidget>("pullRequestChecksPanel"), nullptr);

  // Checks of the second row.
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("pullRequestChecks"), Qt::LeftButton);
  pump();
  EXPECT_EQ(app_->forgeSelected, 1);
  EXPECT_EQ(app_->forgeChecksFor, 2);
  EXPECT_EQ(shown<QLabel>("pullRequestChecksFor")->text().toStdString(),
            locales::WorkbenchPullRequestsChecksFor("2"));

  // Create opens above the list with the newest subject.
  auto* create = shown<QPushButton>("pullRequestsCreate");
  ASSERT_TRUE(create && create->isEnabled());
  QTest::mouseClick(create, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app_->forgeCreateOpen);
  auto* field = shown<QLineEdit>("createPullRequestTitle");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "Add the first file");
  auto* action = shown<QPushButton>("createPullRequestAction");
  ASSERT_TRUE(action && action->isEnabled());
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "   ");
  pump();
  EXPECT_FALSE(action->isEnabled()) << "a title of spaces";

  // The create dialog lies above the list; Escape closes the top one only.
  EXPECT_EQ(dialogs_.dialogs().shown(),
            (std::vector<DialogID>{kPullRequestsDialog, kCreatePullRequestDialog}));
  QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : &dialogs_;
  QTest::keySequence(focus, QKeySequence(Qt::Key_Escape));
  pump();
  EXPECT_EQ(dialogs_.dialogs().shown(), std::vector<DialogID>{kPullRequestsDialog});
  EXPECT_FALSE(app_->forgeCreateOpen);
  EXPECT_TRUE(app_->forgeOpen);
  EXPECT_NE(shown<QWidget>("pullRequestsModal"), nullptr);
}

// Every piece of a row keeps its own room at the list's 760 pixels, also for
// a long title, long branch names and Chinese texts, in both languages: no
// two overlap, none leaves the row, the checks summary keeps its 160 pixels
// and a check run's result its column.
TEST_F(PullRequestsModalTest, RowsLayOutCleanlyWithLongAndChineseTexts) {
  ASSERT_NO_FATAL_FAILURE(openForgeRepo());
  auto item = [](int64_t n, std::string title, std::string source, bool draft) {
    model::PullRequest p;
    p.Number = n;
    p.Title = std::move(title);
    p.Author = "octocat";
    p.State = "open";
    p.Draft = draft;
    p.Source = std::move(source);
    p.Target = "main";
    p.URL = "https://github.com/octo/hello/pull/" + std::to_string(n);
    p.ChecksState = "failing";
    p.ChecksPassed = 12;
    p.ChecksTotal = 345;
    return p;
  };
  const std::string longBranch = "feature/" + std::string(120, 'b');
  app_->forgeOpen = true;
  app_->forgeInfo.Provider = "github";
  app_->forgeInfo.Host = "github.com";
  app_->forgeInfo.Items = {
      item(99999, std::string(500, 'W'), "topic", true),
      item(2, "Short", longBranch, false),
      item(3, "修复中文标题的换行与截断，并在列表里保持一行显示", "功能/中文分支名称很长很长很长",
           true),
  };
  app_->forgeChecksFor = 99999;
  app_->forgeChecks.State = "failing";
  app_->forgeChecks.Runs = {{std::string(300, 'n'), "completed", "timed_out", "https://x/1"},
                            {"构建（中文名称）", "in_progress", "", ""}};
  for (auto provider : {+[] { return std::string("en"); }, +[] { return std::string("zh"); }}) {
    locales::SetLocaleProvider(provider);
    SCOPED_TRACE(provider());
    app_->refresh();
    pump();
    auto rows = shownAll<QFrame>("pullRequestRow");
    ASSERT_EQ(rows.size(), 3u);
    auto runs = shownAll<QWidget>("checkRunRow");
    ASSERT_EQ(runs.size(), 2u);
    std::vector<QWidget*> all(rows.begin(), rows.end());
    all.insert(all.end(), runs.begin(), runs.end());
    for (QWidget* row : all) {
      std::vector<QRect> pieces;
      for (QWidget* w : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        EXPECT_TRUE(row->rect().contains(w->geometry()))
            << w->objectName().toStdString() << " leaves its row";
        for (const QRect& other : pieces) {
          EXPECT_FALSE(other.intersects(w->geometry())) << w->objectName().toStdString();
        }
        pieces.push_back(w->geometry());
      }
    }
    for (QFrame* row : rows) {
      EXPECT_EQ(row->findChild<QWidget*>("pullRequestChecksSummary")->width(), 160);
    }
    for (QWidget* run : runs) {
      EXPECT_EQ(run->findChild<QWidget*>("checkRunResult")->width(), 120);
    }
  }
  locales::SetLocaleProvider(nullptr);
}

}  // namespace
}  // namespace larkspire::views

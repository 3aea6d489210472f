// The change review modal offscreen in a whole window over a real
// repository, with an agent service that answers from a script: the list
// shows folder headers and changes, a click flips a check box and the
// count, Ask shows the reply as plain text with its receipt, and an evidence
// link opens the file's diff in the Changes tab.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTextEdit>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "views/framework/dialogs.h"
#include "views/kit/dialog_stack.h"
#include "views/review/widgets/review_modal_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class ReviewModalTest : public RepoWindowTest {
 protected:
  void openWindow() {
    ai = changesUnderReview(repo);
    RepoWindowSetup setup;
    setup.services.AI = ai;
    ASSERT_NO_FATAL_FAILURE(openRepoWindow(std::move(setup)));
  }

  std::shared_ptr<ScriptedReview> ai;
};

TEST_F(ReviewModalTest, PickAskReadAndOpenTheEvidence) {
  ASSERT_NO_FATAL_FAILURE(openWindow());
  app->openReview();
  pump();
  ASSERT_EQ(view->dialogs().shown(), std::vector<DialogID>{kReviewDialog});
  auto* list = shown<QListView>("reviewFileList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 5);  // "/", top.txt, "docs", a.md, .env
  EXPECT_EQ(list->model()->index(0, 0).data().toString(), "/");
  EXPECT_EQ(list->model()->index(2, 0).data().toString(), "docs");
  EXPECT_EQ(shown<QLabel>("reviewSelected")->text().toStdString(), L::WorkbenchReviewSelected("2"));
  EXPECT_NE(shown<QLabel>("reviewPlaceholder"), nullptr);
  EXPECT_EQ(shown<QPushButton>("reviewCheck"), nullptr) << "no output yet";

  // A click on the secret's row selects it; a click on a header does nothing.
  const QRect secret = list->visualRect(list->model()->index(4, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, secret.center());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualRect(list->model()->index(2, 0)).center());
  pump();
  EXPECT_EQ(app->reviewChecked, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(shown<QLabel>("reviewSelected")->text().toStdString(), L::WorkbenchReviewSelected("3"));
  QTest::mouseClick(shown<QPushButton>("reviewClear"), Qt::LeftButton);
  pump();
  auto* ask = shown<QPushButton>("reviewAsk");
  ASSERT_NE(ask, nullptr);
  EXPECT_FALSE(ask->isEnabled()) << "nothing selected";
  QTest::mouseClick(shown<QPushButton>("reviewSelectAll"), Qt::LeftButton);
  pump();
  ASSERT_TRUE(ask->isEnabled());

  ai->run.Outcome.Text = "## Summary\n<b>not bold</b> &amp;\n";
  ai->run.Outcome.Scope.Files = 2;
  ai->run.Outcome.Receipt.Digest = std::string(64, 'a');
  ai->run.Outcome.Receipt.Files = {{.Path = "docs/a.md", .Digest = "x", .Staged = false}};
  ai->run.Outcome.Receipt.Agent = "agent";
  QTest::mouseClick(ask, Qt::LeftButton);
  pump();
  EXPECT_EQ(ai->asked, (std::vector<std::string>{"top.txt", "docs/a.md", "docs/.env"}));
  auto* output = shown<QTextEdit>("reviewOutput");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->toPlainText().toStdString(), "## Summary\n<b>not bold</b> &amp;")
      << "plain text, never markup";
  EXPECT_EQ(shown<QLabel>("reviewReceipt")->text().toStdString(),
            L::WorkbenchReviewReceipt("aaaaaaaa", "agent"));
  EXPECT_NE(shown<QLabel>("reviewScope"), nullptr);
  EXPECT_EQ(shown<QLabel>("reviewStale"), nullptr);
  ASSERT_NE(shown<QPushButton>("reviewCheck"), nullptr);
  QTest::mouseClick(shown<QPushButton>("reviewCopy"), Qt::LeftButton);
  EXPECT_EQ(host.copied.back(), "## Summary\n<b>not bold</b> &amp;");

  auto* link = shown<QPushButton>("reviewEvidenceLink");
  ASSERT_NE(link, nullptr);
  QTest::mouseClick(link, Qt::LeftButton);
  pump();
  EXPECT_TRUE(view->dialogs().shown().empty());
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Changes);
  EXPECT_EQ(app->gitSelectedPath(), "docs/a.md");
  EXPECT_FALSE(app->gitDiffStaged);
  EXPECT_EQ(app->gitDiff.Path, "docs/a.md");
}

}  // namespace
}  // namespace larkspire::views

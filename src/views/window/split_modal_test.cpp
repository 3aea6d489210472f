// The composer offscreen in a whole window over a rebase stopped at "edit":
// the banner's button opens it, clicks on the rows' tick boxes and typed
// messages enable the run, the split shows the result panel, and "Continue
// rebase" finishes the rebase.

#include "views/split/widgets/split_modal.h"

#include <gtest/gtest.h>

#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>

#include "locales/catalog_gen.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

class SplitModalTest : public RepoWindowTest {
 protected:
  // Gives null for a hidden widget as well as a missing one, so each ASSERT_NE below also checks
  // that the widget is on screen.
  template <class W>
  W* shown(const char* name) {
    W* w = view->findChild<W*>(name);
    return w && w->isVisible() ? w : nullptr;
  }
  // Clicks the tick box of one commit in one row; commit counts from 0. Scrolling comes first
  // because visualRect depends on the scroll position, and a click outside the viewport would miss
  // the row.
  void clickTick(QListView* list, int row, int commit) {
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    const QRect box = splitTickRect(list->visualRect(index), app->splitRows[row].Kind, commit);
    ASSERT_FALSE(box.isEmpty());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    pump();
  }
};

TEST_F(SplitModalTest, TicksMessagesRunAndContinueThroughTheWidgets) {
  std::string before, after;
  for (int i = 1; i <= 30; ++i) {
    before += "line " + std::to_string(i) + "\n";
    after += "line " + std::to_string(i) + (i == 2 || i == 28 ? " changed" : "") + "\n";
  }
  const std::string base = repo.CommitFile("a.txt", before, "base");
  repo.Write("a.txt", after);
  repo.Write("b.txt", "b \x1b[31mred\n");
  repo.Git({"add", "-A"});
  const std::string target = repo.Commit("Target");
  repo.CommitFile("c.txt", "c\n", "Later");
  ASSERT_EQ(testing::RunGit(repo.Root(), {"-c", "sequence.editor=sed -i -e 1s/^pick/edit/",
                                          "rebase", "-i", base})
                .ExitStatus,
            0);
  openRepoWindow();
  ASSERT_TRUE(app->gitStatus && app->gitStatus->Operation.EditStop);
  auto* open = shown<QPushButton>("operationSplit");
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(open->isEnabled());
  QTest::mouseClick(open, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->splitOpen);
  auto* list = shown<QListView>("splitRows");
  ASSERT_NE(list, nullptr);
  // rows: a.txt header, its two hunks, b.txt (a new file, whole)
  ASSERT_EQ(list->model()->rowCount(), 4);
  auto* run = shown<QPushButton>("splitRun");
  ASSERT_NE(run, nullptr);
  EXPECT_FALSE(run->isEnabled());

  clickTick(list, 1, 0);
  clickTick(list, 3, 0);
  clickTick(list, 3, 1);  // moves b.txt to the second commit
  // One entry per row: -1 for the header and for a hunk left to the remainder, otherwise the
  // commit's index. The second click on b.txt replaced its 0 with 1.
  EXPECT_EQ(app->splitAssign, (std::vector<int>{-1, 0, -1, 1}));
  auto* warning = view->findChild<QWidget*>("splitNoRemainder");
  ASSERT_NE(warning, nullptr);
  EXPECT_FALSE(warning->isVisible());
  // Row 2 is the last change without a commit, so ticking it brings up the warning; the same click
  // again sets it free.
  clickTick(list, 2, 0);
  EXPECT_TRUE(warning->isVisible()) << "nothing is left for the remainder";
  clickTick(list, 2, 0);
  EXPECT_FALSE(warning->isVisible());

  auto* first = shown<QPlainTextEdit>("splitMessage1");
  auto* second = shown<QPlainTextEdit>("splitMessage2");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  QTest::keyClicks(first, "First");
  pump();
  EXPECT_FALSE(run->isEnabled()) << "the second message is empty";
  QTest::keyClicks(second, "Second");
  pump();
  EXPECT_EQ(app->splitMessageDraft, (std::vector<std::string>{"First", "Second"}));
  ASSERT_TRUE(run->isEnabled());

  QTest::mouseClick(run, Qt::LeftButton);
  pump();
  ASSERT_TRUE(app->errorMsg().empty()) << app->errorMsg();
  auto* done = shown<QWidget>("splitDone");
  ASSERT_NE(done, nullptr) << "the result panel shows";
  auto* commits = shown<QPlainTextEdit>("splitCommits");
  ASSERT_NE(commits, nullptr);
  // Two ticked commits plus the remainder, which holds the hunk of row 2 and keeps the message
  // "Target".
  ASSERT_EQ(app->splitResult.Commits.size(), 3u);
  // The panel numbers commits from 1 and cuts each hash to 12 characters.
  EXPECT_NE(
      commits->toPlainText().toStdString().find("3  " + app->splitResult.Commits[2].substr(0, 12)),
      std::string::npos);
  auto* resume = shown<QPushButton>("splitContinue");
  ASSERT_NE(resume, nullptr);
  QTest::mouseClick(resume, Qt::LeftButton);
  pump();
  EXPECT_FALSE(app->splitOpen);
  EXPECT_TRUE(app->errorMsg().empty()) << app->errorMsg();
  EXPECT_TRUE(app->gitStatus->Operation.Kind.empty());
  // Later on top of the three new commits proves that the rebase went on to its end.
  EXPECT_EQ(repo.Git({"log", "--format=%s", "--reverse", base + "..HEAD"}),
            "First\nSecond\nTarget\nLater\n");
  EXPECT_EQ(repo.Git({"rev-parse", "HEAD^{tree}"}).empty(), false);
  // The commit as it was before the split stays reachable through a ref of its own.
  EXPECT_NE(repo.Git({"for-each-ref", "refs/larkspire/pre-split/"}).find(target),
            std::string::npos);
}

}  // namespace
}  // namespace larkspire::views

// The everyday loop in a real window over a real repository, offscreen, with
// the keyboard alone: choose a file in the change list, move to one added
// line of its diff, stage it with Space, write a message and commit with
// Ctrl+Enter. Git then holds exactly that line in the new commit.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "base/strings.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/confirms.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/commit_bar.h"
#include "views/workbench/widgets/diff_body.h"
#include "views/workbench/widgets/queue_card.h"

namespace larkspire::views {
namespace {

class EverydayLoopTest : public RepoWindowTest {
 protected:
  std::string git(std::vector<std::string> args) { return repo.Git(std::move(args)); }

  // Two committed files, both edited in the work tree, shown on the Changes
  // tab with focus in its list, on the last file; returns the list.
  ChangeList* showTwoChangesAtTheLast(const std::string& notes) {
    repo.CommitFile("notes.txt", "alpha\nbeta\n", "Add notes");
    repo.CommitFile("other.txt", "one\n", "Add other");
    repo.Write("notes.txt", notes);
    repo.Write("other.txt", "one\ntwo\n");
    openRepoWindow();
    app->showWorkbenchTab(WorkbenchTab::Changes);
    pump();
    if (HasFatalFailure() || !workbench()) return nullptr;
    ChangeList* changes = workbench()->queueCard()->changeList();
    changes->setFocus();
    QTest::keyClick(changes, Qt::Key_End);
    pump();
    return changes;
  }
};

TEST_F(EverydayLoopTest, StageOneLineAndCommitItFromTheKeyboard) {
  git({"config", "user.name", "Tester"});
  git({"config", "user.email", "tester@example.com"});
  // The change list: End goes to the last file, Up to notes.txt.
  ChangeList* changes = showTwoChangesAtTheLast("alpha\nbeta\ngamma\ndelta\n");
  ASSERT_TRUE(changes);
  ASSERT_EQ(app->gitSelectedPath(), "other.txt");
  QTest::keyClick(changes, Qt::Key_Up);
  pump();
  ASSERT_EQ(app->gitSelectedPath(), "notes.txt");
  ASSERT_FALSE(app->gitDiffStaged);
  ASSERT_FALSE(app->gitDiffLoading);

  // The diff: a header, alpha, beta, +gamma, +delta. Home, three rows down,
  // Space stages gamma alone.
  DiffList* diff = workbench()->viewer()->body()->list();
  diff->setFocus();
  QTest::keyClick(diff, Qt::Key_Home);
  for (int i = 0; i < 3; ++i) QTest::keyClick(diff, Qt::Key_Down);
  pump();
  ASSERT_EQ(app->gitDiffSelected, 3);
  QTest::keyClick(diff, Qt::Key_Space);
  pump();
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "notes.txt\n");
  EXPECT_EQ(git({"cat-file", "blob", ":0:notes.txt"}), "alpha\nbeta\ngamma\n");
  // The unstaged rest stays on screen.
  EXPECT_EQ(app->gitSelectedPath(), "notes.txt");
  EXPECT_FALSE(app->gitDiffStaged);

  // The message, then Ctrl+Enter.
  QPlainTextEdit* field = workbench()->commitBar()->messageField();
  field->setFocus();
  QTest::keyClicks(field, "Add gamma");
  QTest::keySequence(field, QKeySequence("Ctrl+Return"));
  pump();
  EXPECT_EQ(base::TrimSpace(git({"log", "-1", "--format=%s"})), "Add gamma");
  EXPECT_EQ(git({"show", "HEAD:notes.txt"}), "alpha\nbeta\ngamma\n");
  EXPECT_EQ(git({"diff", "--name-only", "HEAD~1", "HEAD"}), "notes.txt\n");
  // What was not staged is still in the work tree.
  EXPECT_EQ(repo.Read("notes.txt"), "alpha\nbeta\ngamma\ndelta\n");
  EXPECT_EQ(git({"diff", "--name-only"}), "notes.txt\nother.txt\n");
  EXPECT_EQ(field->toPlainText(), "");
}

// The last file discarded from the keyboard: the file shown in its place is
// the list's selected row, and Space stages that file.
TEST_F(EverydayLoopTest, AfterTheLastFileIsDiscardedTheFileShownIsTheSelectedRow) {
  ChangeList* changes = showTwoChangesAtTheLast("alpha\nbeta\ngamma\n");
  ASSERT_TRUE(changes);
  ASSERT_EQ(app->gitSelectedPath(), "other.txt");
  QTest::keyClick(changes, Qt::Key_Delete);
  pump();
  ASSERT_TRUE(app->confirming<workbench::ConfirmDiscard>());
  app->confirmAccept();
  pump();
  ASSERT_EQ(repo.Read("other.txt"), "one\n");

  ASSERT_EQ(app->gitSelectedPath(), "notes.txt");
  const QModelIndex cursor = changes->currentIndex();
  ASSERT_TRUE(cursor.isValid());
  EXPECT_EQ(cursor.row(), app->gitSelected);
  EXPECT_EQ(changes->selectionModel()->selectedIndexes(), QModelIndexList{cursor});
  changes->setFocus();
  QTest::keyClick(changes, Qt::Key_Space);
  pump();
  EXPECT_EQ(git({"diff", "--cached", "--name-only"}), "notes.txt\n");
}

}  // namespace
}  // namespace larkspire::views

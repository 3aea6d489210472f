// The keyboard in a real window over a real repository, offscreen: moving
// through the change list with the arrow keys (text, Markdown, untracked
// files) never makes the window look busy.

#include <gtest/gtest.h>

#include "base/strings.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"

namespace larkspire::views {
namespace {

class KeyboardLoopTest : public RepoWindowTest {};

TEST_F(KeyboardLoopTest, ArrowKeysInTheChangeListNeverShowWorking) {
  repo.CommitFile("a.txt", "a\n", "first");
  repo.Write("a.txt", "a\nb\n");
  repo.Write("b.md", "# b\n");
  repo.Write("c.txt", "c\n");
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(WorkbenchTab::Changes);
  pump();
  ChangeList* changes = workbench()->queueCard()->changeList();
  changes->setFocus();
  QTest::keyClick(changes, Qt::Key_Home);
  pump();
  for (Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
    const size_t started = host.tasks.size();
    QTest::keyClick(changes, key);
    // The window after the key and after each completion, which may start
    // another read.
    do {
      QApplication::processEvents();
      view->sync();
      std::vector<std::string> names(host.tasks.begin() + static_cast<long>(started),
                                     host.tasks.end());
      EXPECT_EQ(app->busy(), 0) << app->gitSelectedPath() << ": " << base::Join(names, ", ");
    } while (host.RunOne());
    pump();
  }
}

}  // namespace
}  // namespace larkspire::views

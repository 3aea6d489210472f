// The keyboard in a real window over a real repository, offscreen: moving
// through the change list with the arrow keys (text, Markdown, an image,
// untracked files) never makes the window look busy.

#include <gtest/gtest.h>

#include <algorithm>

#include "base/strings.h"
#include "views/window/repo_window_fixture.h"
#include "views/workbench/widgets/change_list.h"
#include "views/workbench/widgets/queue_card.h"

namespace larkspire::views {
namespace {

class KeyboardLoopTest : public RepoWindowTest {};

TEST_F(KeyboardLoopTest, ArrowKeysInTheChangeListNeverShowWorking) {
  // An image's diff is read after the text diff says binary: a read too.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  repo.CommitFile("a.txt", "a\n", "first");
  repo.CommitFile("d.png", png + "old", "image");
  repo.Write("a.txt", "a\nb\n");
  repo.Write("b.md", "# b\n");
  repo.Write("c.txt", "c\n");
  repo.Write("d.png", png + "new");
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->showWorkbenchTab(1);
  pump();
  ChangeList* changes = workbench()->queueCard()->changeList();
  changes->setFocus();
  QTest::keyClick(changes, Qt::Key_Home);
  pump();
  for (Qt::Key key :
       {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up, Qt::Key_Up}) {
    const size_t started = host.tasks.size();
    QTest::keyClick(changes, key);
    // The window after the key and after each completion, which may start
    // the next read (an image's after its diff).
    do {
      QApplication::processEvents();
      view->sync();
      std::vector<std::string> names(host.tasks.begin() + static_cast<long>(started),
                                     host.tasks.end());
      EXPECT_EQ(app->busy.load(), 0) << app->gitSelectedPath << ": " << base::Join(names, ", ");
    } while (host.RunOne());
    pump();
  }
  EXPECT_NE(std::find(host.tasks.begin(), host.tasks.end(), "git.image-diff"), host.tasks.end())
      << "the road passes the image";
}

}  // namespace
}  // namespace larkspire::views

// The LFS panel offscreen in a whole window: the picker lists the first 200
// of 250 files with the cap note, a click on a row puts its path into the
// lock field and closes the picker, and a remote without locking hides the
// list, the lock row and the picker.

#include "views/lfs/widgets/lfs_modal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>

#include "locales/catalog_gen.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class LFSModalTest : public RepoWindowTest {
 protected:
  template <class W>
  W* shown(const char* name) {
    W* w = view->findChild<W*>(name);
    return w && w->isVisible() ? w : nullptr;
  }
};

TEST_F(LFSModalTest, ThePickerListsTwoHundredWithTheNoteAndARowFillsTheField) {
  repo.CommitFile("README.md", "hello\n", "init");
  openRepoWindow();
  app->lfsPanelOpen = true;
  app->lfsLockFilesOpen = true;
  for (int i = 0; i < 250; ++i) app->lfsLockFiles.push_back("f" + std::to_string(i) + ".bin");
  pump();
  auto* list = shown<QListView>("lfsLockFiles");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 200);
  auto* note = shown<QLabel>("lfsLockFilesNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(), L::WorkbenchLFSLockFilesCapped("200"));

  const QModelIndex third = list->model()->index(2, 0);
  list->scrollTo(third);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
  pump();
  EXPECT_EQ(app->lfsLockInput, "f2.bin");
  EXPECT_FALSE(app->lfsLockFilesOpen);
  EXPECT_EQ(shown<QListView>("lfsLockFiles"), nullptr);

  app->lfsLocksUnsupported = true;
  app->lfsLocksError = L::ErrorsGitLFSUnsupported();
  app->lfsLockFilesOpen = true;
  pump();
  EXPECT_EQ(shown<QWidget>("lfsLocksSection"), nullptr);
  EXPECT_EQ(shown<QListView>("lfsLockFiles"), nullptr);
  auto* error = shown<QLabel>("lfsLocksError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text().toStdString(), L::ErrorsGitLFSUnsupported());
}

}  // namespace
}  // namespace larkspire::views

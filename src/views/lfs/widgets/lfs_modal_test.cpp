// The LFS panel offscreen over the LFS part alone: the picker lists the first
// 200 of 250 files with the cap note, a click on a row puts its path into the
// lock field and closes the picker, and a remote without locking hides the
// list, the lock row and the picker.

#include "views/lfs/widgets/lfs_modal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/lfs/lfs_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class LFSModalTest : public GitPartTest<LFSPart, registerLFS, QtAppTest> {
 protected:
  LFSModalTest() { registerLFSModal(dialogs_.dialogs(), *app_); }

  template <class W>
  W* shown(const char* name) {
    W* w = dialogs_.find<W>(name);
    return w && w->isVisible() ? w : nullptr;
  }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(LFSModalTest, ThePickerListsTwoHundredWithTheNoteAndARowFillsTheField) {
  repo_.CommitFile("README.md", "hello\n", "init");
  open(repo_.Root());
  app_->lfsPanelOpen = true;
  app_->lfsLockFilesOpen = true;
  for (int i = 0; i < 250; ++i) app_->lfsLockFiles.push_back("f" + std::to_string(i) + ".bin");
  dialogs_.pump();
  auto* list = shown<QListView>("lfsLockFiles");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->model()->rowCount(), 200);
  auto* note = shown<QLabel>("lfsLockFilesNote");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->text().toStdString(), L::WorkbenchLFSLockFilesCapped("200"));

  const QModelIndex third = list->model()->index(2, 0);
  list->scrollTo(third);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(third).center());
  dialogs_.pump();
  EXPECT_EQ(app_->lfsLockInput, "f2.bin");
  EXPECT_FALSE(app_->lfsLockFilesOpen);
  EXPECT_EQ(shown<QListView>("lfsLockFiles"), nullptr);

  app_->lfsLocksUnsupported = true;
  app_->lfsLocksError = L::ErrorsGitLFSUnsupported();
  app_->lfsLockFilesOpen = true;
  dialogs_.pump();
  EXPECT_EQ(shown<QWidget>("lfsLocksSection"), nullptr);
  EXPECT_EQ(shown<QListView>("lfsLockFiles"), nullptr);
  auto* error = shown<QLabel>("lfsLocksError");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text().toStdString(), L::ErrorsGitLFSUnsupported());
}

}  // namespace
}  // namespace larkspire::views

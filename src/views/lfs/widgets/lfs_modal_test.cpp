// The LFS panel offscreen over the LFS part alone: the picker lists the first
// 200 of 250 files with the cap note, a click on a row puts its path into the
// lock field and closes the picker, and a remote without locking hides the
// list, the lock row and the picker; on a locking server each lock's row
// shows its path and owner, and its button releases it through git-lfs.

#include "views/lfs/widgets/lfs_modal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <string>
#include <vector>

#include "locales/catalog_gen.h"
#include "testing/lfs_lock_server.h"
#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/lfs/confirms.h"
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

  // The shown lock rows, each as its texts (path, owner line) and the name
  // of its button.
  std::vector<QWidget*> lockRows() {
    std::vector<QWidget*> rows;
    for (QWidget* row : dialogs_.findChildren<QWidget*>("lfsLockRow")) {
      if (row->isVisible()) rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> texts(QWidget* row) {
    std::vector<std::string> out;
    for (QLabel* label : row->findChildren<QLabel*>()) out.push_back(label->text().toStdString());
    return out;
  }
  // What git-lfs itself reports: "path<TAB>owner" lines.
  std::string reported() {
    auto r = testing::RunGit(repo_.Root(), {"lfs", "locks"});
    EXPECT_EQ(r.ExitStatus, 0) << r.Stderr;
    return r.Stdout;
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

// A repository that names no lock server (no remote, no lfs.url): the
// section says there is no remote, and Lock stays disabled with a path typed.
TEST_F(LFSModalTest, WithoutARemoteLockIsDisabledAndTheSectionSaysWhy) {
  if (!testing::GitLFSInstalled()) GTEST_SKIP() << "git-lfs is not installed";
  repo_.CommitFile("art/map.psd", "map\n", "map");
  open(repo_.Root());
  app_->openLFSLocks();
  dialogs_.pump();
  QTest::keyClicks(shown<QLineEdit>("lfsLockInput"), "art/map.psd");
  dialogs_.pump();

  auto* lock = shown<QPushButton>("lfsLock");
  ASSERT_NE(lock, nullptr);
  EXPECT_FALSE(lock->isEnabled());
  auto* none = shown<QLabel>("lfsNoLocks");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text().toStdString(), L::WorkbenchLFSLocksNoRemote());
  EXPECT_EQ(shown<QLabel>("lfsLocksError"), nullptr);
  app_->lockLFSPath();
  dialogs_.pump();
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
}

TEST_F(LFSModalTest, LockRowsShowPathAndOwnerAndTheirButtonsReleaseTheLocks) {
  if (!testing::GitLFSInstalled()) GTEST_SKIP() << "git-lfs is not installed";
  testing::LFSLockServer server("Ada Lovelace");
  server.Add("7", "art/hero.psd", "Grace Hopper");
  repo_.CommitFile("art/map.psd", "map\n", "map");
  repo_.Git({"config", "user.name", "Ada Lovelace"});
  server.Serve(repo_.Root());
  // taken with git-lfs itself, before the panel opens
  ASSERT_EQ(testing::RunGit(repo_.Root(), {"lfs", "lock", "art/map.psd"}).ExitStatus, 0);
  open(repo_.Root());
  app_->openLFSLocks();
  dialogs_.pump();
  ASSERT_TRUE(app_->lfsLocksError.empty()) << app_->lfsLocksError;

  auto rows = lockRows();
  ASSERT_EQ(rows.size(), 2u);
  auto hero = texts(rows[0]);
  ASSERT_EQ(hero.size(), 2u);
  EXPECT_EQ(hero[0], "art/hero.psd");
  EXPECT_TRUE(hero[1].starts_with("Grace Hopper · ")) << hero[1];
  auto map = texts(rows[1]);
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(map[0], "art/map.psd");
  EXPECT_TRUE(map[1].starts_with("Ada Lovelace · ")) << map[1];
  EXPECT_EQ(rows[0]->findChild<QPushButton*>("lfsUnlock"), nullptr);

  // a path someone else holds: refused as locked, the rows as they were
  QTest::keyClicks(shown<QLineEdit>("lfsLockInput"), "art/hero.psd");
  QTest::mouseClick(shown<QPushButton>("lfsLock"), Qt::LeftButton);
  dialogs_.pump();
  EXPECT_EQ(app_->errorCode(), "git_lfs_locked") << app_->errorMsg();
  EXPECT_EQ(app_->lfsLockInput, "art/hero.psd");
  EXPECT_EQ(lockRows().size(), 2u);
  app_->clearError();

  // one's own lock: "Unlock", the plain confirmation
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("lfsUnlock"), Qt::LeftButton);
  EXPECT_TRUE(app_->confirming<lfs::ConfirmLFSUnlock>());
  app_->confirmAccept();
  dialogs_.pump();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  rows = lockRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(texts(rows[0])[0], "art/hero.psd");
  EXPECT_EQ(reported().find("art/map.psd"), std::string::npos) << reported();
  EXPECT_NE(reported().find("art/hero.psd\tGrace Hopper"), std::string::npos) << reported();

  // another's lock: "Force unlock", the destructive confirmation
  QTest::mouseClick(rows[0]->findChild<QPushButton*>("lfsForceUnlock"), Qt::LeftButton);
  EXPECT_TRUE(app_->confirming<lfs::ConfirmLFSUnlockForce>());
  app_->confirmAccept();
  dialogs_.pump();
  ASSERT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  EXPECT_TRUE(lockRows().empty());
  EXPECT_NE(shown<QLabel>("lfsNoLocks"), nullptr);
  EXPECT_EQ(reported(), "");
}

}  // namespace
}  // namespace larkspire::views

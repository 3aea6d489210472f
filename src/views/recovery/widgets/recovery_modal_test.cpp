// The recovery and reflog dialogs over the recovery part alone: rows follow
// the filter, a click selects, the preview is one plain-text view,
// repository bytes show escaped, and the footer follows the selected
// snapshot's kind; once the last snapshot is gone the room the list had lies
// above the footer.

#include "views/recovery/widgets/recovery_modal.h"

#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/held_layout_checks.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/recovery/confirms.h"
#include "views/recovery/confirms_fixture.h"
#include "views/recovery/recovery_part.h"
#include "views/recovery/widgets/reflog_modal.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class RecoveryDialogsTest : public PartTest<RecoveryPart, registerRecovery, QtAppTest> {
 protected:
  RecoveryDialogsTest() {
    registerRecoveryModal(dialogs_.dialogs(), *app_);
    registerReflogModal(dialogs_.dialogs(), *app_);
  }

  template <class T>
  T* dialog(const char* name) {
    return dynamic_cast<T*>(dialogs_.find<QWidget>(name));
  }

  static model::Snapshot snap(std::string id, std::string path, std::string kind,
                              std::string action) {
    model::Snapshot s;
    s.ID = std::move(id);
    s.Path = std::move(path);
    s.Kind = std::move(kind);
    s.Action = std::move(action);
    s.Files = 1;
    return s;
  }

  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(RecoveryDialogsTest, RowsPreviewAndFooterFollowTheSelection) {
  app_->recovery = {snap("3", "src/app.go", "patch", "discard-hunk"),
                    snap("2", "larkspire: discard 2 files", "abort", "discard-batch"),
                    snap("1", "feature/x", "ref", "branch-delete")};
  ++app_->recoveryRevision;
  app_->recoveryOpen = true;
  app_->recoverySelected = 0;
  // A 256 KiB patch preview.
  model::SnapshotDetail patch;
  static_cast<model::Snapshot&>(patch) = app_->recovery[0];
  patch.SourcePath = "/data/trash/3.patch";
  std::string big;
  while (big.size() < 262144) big += "+int line = 1;  // a long enough line of the patch\n";
  big.resize(262144);
  patch.Preview = big;
  patch.Truncated = true;
  app_->recoveryDetail = patch;
  dialogs_.pump();

  auto* modal = dialog<RecoveryModal>("recoveryModal");
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->list()->model()->rowCount(), 3);
  EXPECT_EQ(modal->previewText()->toPlainText().toStdString(), big);
  EXPECT_TRUE(modal->exportButton()->isEnabled());
  EXPECT_TRUE(modal->revealButton()->isEnabled());

  // A click on the work tree's row selects it; its paths show one escaped
  // line each.
  const QRect row = modal->list()->visualRect(modal->list()->model()->index(1, 0));
  QTest::mouseClick(modal->list()->viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(app_->recoverySelected, 1);
  model::SnapshotDetail tree;
  static_cast<model::Snapshot&>(tree) = app_->recovery[1];
  tree.SourcePath = "/data/trash/2";
  tree.Paths = {"a\nb.txt", "bad\xff.txt"};
  app_->recoveryDetail = tree;
  dialogs_.pump();
  EXPECT_EQ(modal->previewText()->toPlainText(), QStringLiteral("a⟨U+000A⟩b.txt\nbad⟨0xFF⟩.txt"));
  EXPECT_FALSE(modal->exportButton()->isEnabled());
  EXPECT_TRUE(modal->revealButton()->isEnabled());

  // A deleted branch: no file to export or show; worded as a branch.
  app_->recoverySelected = 2;
  model::SnapshotDetail branch;
  static_cast<model::Snapshot&>(branch) = app_->recovery[2];
  branch.SourcePath = "0123456789abcdef0123456789abcdef01234567";
  branch.OldOID = branch.SourcePath;
  branch.Remote = "feature";  // how the store splits a ref path
  branch.Branch = "x";
  app_->recoveryDetail = branch;
  dialogs_.pump();
  EXPECT_FALSE(modal->previewText()->isVisible());
  EXPECT_EQ(modal->previewInfo()->text().toStdString(),
            locales::WorkbenchRecoveryBranchSummary("feature/x", "0123456789ab"));
  EXPECT_FALSE(modal->exportButton()->isEnabled());
  EXPECT_FALSE(modal->revealButton()->isEnabled());
  EXPECT_TRUE(modal->restoreButton()->isEnabled());

  // The filter narrows the rows; the selection stays within them.
  app_->setRecoverySearch("src/");
  dialogs_.pump();
  EXPECT_EQ(modal->list()->model()->rowCount(), 1);
  EXPECT_EQ(app_->recoverySelected, 0);
  EXPECT_EQ(app_->selectedSnapshot()->ID, "3");
}

// The dialog keeps its size when its last snapshot goes: the note stays at
// its top and keeps its height, the footer stays at its bottom.
TEST_F(RecoveryDialogsTest, TheLastSnapshotGoneLeavesTheRoomAboveTheFooter) {
  app_->recovery = {snap("2", "src/app.go", "patch", "discard-hunk"),
                    snap("1", "feature/x", "ref", "branch-delete")};
  ++app_->recoveryRevision;
  app_->recoveryOpen = true;
  app_->recoverySelected = 0;
  dialogs_.pump();
  auto* modal = dialog<RecoveryModal>("recoveryModal");
  ASSERT_NE(modal, nullptr);
  QWidget* restore = modal->restoreButton();
  QLabel* note = nullptr;
  for (QLabel* l : modal->findChildren<QLabel*>()) {
    if (l->isVisible() && l->parentWidget() == modal && (!note || l->y() < note->y())) note = l;
  }
  ASSERT_NE(note, nullptr);
  const HeldLayout opened = heldLayout(*modal, *note, *restore);

  for (int left = 1; left >= 0; --left) {
    app_->recovery.resize(static_cast<size_t>(left));
    ++app_->recoveryRevision;
    dialogs_.pump();
  }
  EXPECT_EQ(heldLayout(*modal, *note, *restore), opened);
  expectTextsAtTheirHeight(*modal);
}

TEST_F(RecoveryDialogsTest, ReflogButtonsActOnTheSelectedEntry) {
  app_->gitReflog = {
      {"0123456789abcdef0123456789abcdef01234567", "0123456", "HEAD@{0}", "commit: parser", {}},
      {"fedcba9876543210fedcba9876543210fedcba98", "fedcba9", "HEAD@{1}", "commit: lexer", {}}};
  ++app_->gitReflogRevision;
  app_->reflogOpen = true;
  app_->gitReflogSelected = -1;
  dialogs_.pump();
  auto* modal = dialog<ReflogModal>("reflogModal");
  ASSERT_NE(modal, nullptr);
  EXPECT_EQ(modal->list()->model()->rowCount(), 2);
  EXPECT_FALSE(modal->hardButton()->isEnabled());

  const QRect row = modal->list()->visualRect(modal->list()->model()->index(1, 0));
  QTest::mouseClick(modal->list()->viewport(), Qt::LeftButton, {}, row.center());
  dialogs_.pump();
  EXPECT_EQ(app_->gitReflogSelected, 1);
  ASSERT_TRUE(modal->hardButton()->isEnabled());
  QTest::mouseClick(modal->hardButton(), Qt::LeftButton);
  EXPECT_TRUE(app_->confirming<recovery::ConfirmHistoryHardReset>());
  EXPECT_EQ(pendingResetCommit(*app_), "fedcba987654");
}

}  // namespace
}  // namespace larkspire::views

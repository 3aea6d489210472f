// The Remotes dialog offscreen over the remotes part alone and a real
// repository: the list shows the remotes, a click on a row fills the form
// and enables the row actions, "Rename…" opens the rename dialog, a typed
// name and Return rename the remote, and the list shows the new name;
// deleting the last remote leaves the room the list had above the actions.

#include "views/remotes/widgets/remotes_modal.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "testing/temp_repo.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/held_layout_checks.h"
#include "views/kit/qt_app_fixture.h"
#include "views/remotes/remotes_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

class RemotesModalTest : public GitPartTest<RemotesPart, registerRemotes, QtAppTest> {
 protected:
  RemotesModalTest() { registerRemotesModals(dialogs_.dialogs(), *app_); }

  template <class W>
  W* shown(const char* name) {
    W* w = dialogs_.find<W>(name);
    return w && w->isVisible() ? w : nullptr;
  }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(RemotesModalTest, RenameARemoteThroughTheWidgets) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", "https://forge.example/team/app.git"});
  repo_.Git({"remote", "add", "team", "ssh://git@host/team.git"});
  open(repo_.Root());
  app_->openRemotes();
  dialogs_.pump();

  auto* list = shown<QListView>("remoteList");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->model()->rowCount(), 2);
  const QModelIndex second = list->model()->index(1, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(second).center());
  dialogs_.pump();
  EXPECT_EQ(app_->gitRemoteSelected, 1);
  EXPECT_EQ(shown<QLineEdit>("remoteName")->text(), "team");
  EXPECT_EQ(shown<QLineEdit>("remoteURL")->text(), "ssh://git@host/team.git");
  // an ssh URL has no web page
  EXPECT_FALSE(shown<QPushButton>("remoteOpen")->isEnabled());

  auto* rename = shown<QPushButton>("remoteRename");
  ASSERT_TRUE(rename && rename->isEnabled());
  QTest::mouseClick(rename, Qt::LeftButton);
  dialogs_.pump();
  ASSERT_TRUE(app_->remoteRenameOpen);
  auto* field = shown<QLineEdit>("remoteRenameTo");
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->text(), "team");
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, "crew");
  QTest::keyClick(field, Qt::Key_Return);
  dialogs_.pump();

  EXPECT_FALSE(app_->remoteRenameOpen);
  EXPECT_TRUE(app_->errorMsg().empty()) << app_->errorMsg();
  ASSERT_EQ(list->model()->rowCount(), 2);
  QStringList shownNames;
  for (int i = 0; i < 2; ++i) shownNames << list->model()->index(i, 0).data().toString();
  shownNames.sort();
  EXPECT_EQ(shownNames, (QStringList{"crew", "origin"}));
  const std::string remotes = testing::RunGit(repo_.Root(), {"remote"}).Stdout;
  EXPECT_NE(remotes.find("crew\n"), std::string::npos) << remotes;
  EXPECT_EQ(remotes.find("team"), std::string::npos) << remotes;
}

// The dialog keeps its size when the last remote goes: the form stays at
// its top, the actions at its bottom, the room between them above the
// actions.
TEST_F(RemotesModalTest, DeletingTheLastRemoteLeavesTheRoomAboveTheActions) {
  repo_.CommitFile("a.txt", "a\n", "first");
  repo_.Git({"remote", "add", "origin", "https://forge.example/team/app.git"});
  open(repo_.Root());
  app_->openRemotes();
  dialogs_.pump();
  QWidget* panel = dialogs_.panel(kRemotesDialog);
  ASSERT_TRUE(panel);
  auto* body = shown<QWidget>("remotesModal");
  auto* name = shown<QWidget>("remoteName");
  auto* close = shown<QWidget>("remotesClose");
  ASSERT_TRUE(body && name && close);
  const int panelHeight = panel->height();
  const HeldLayout opened = heldLayout(*body, *name, *close);

  auto* list = shown<QListView>("remoteList");
  ASSERT_TRUE(list);
  const QModelIndex first = list->model()->index(0, 0);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
  dialogs_.pump();
  QTest::mouseClick(shown<QPushButton>("remoteDelete"), Qt::LeftButton);
  dialogs_.pump();
  app_->confirmAccept();
  dialogs_.pump();
  ASSERT_TRUE(app_->gitRemotes.empty()) << app_->errorMsg();
  EXPECT_EQ(panel->height(), panelHeight);
  EXPECT_EQ(heldLayout(*body, *name, *close), opened);
  expectTextsAtTheirHeight(*body);
}

}  // namespace
}  // namespace larkspire::views

// The import road offscreen over the bundles part alone: a real bundle picked
// opens the
// import dialog with its refs and the proposed prefix, typing a prefix with "/"
// keeps Import disabled while the note follows the typing, a valid one
// imports, and the result dialog lists the created refs until Close.

#include "views/bundles/widgets/bundle_modals.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "locales/catalog_gen.h"
#include "testing/temp_repo.h"
#include "views/bundles/bundles_part.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The part runs in a dialog window without the rest of the application. repo_ is the repository
// imported into, and the test makes its own source repository for the bundle.
class BundleModalsTest : public GitPartTest<BundlesPart, registerBundles, QtAppTest> {
 protected:
  // Members are built before this body runs, so dialogs_ already holds its stack when the dialogs
  // are registered on it.
  BundleModalsTest() { registerBundleModals(dialogs_.dialogs(), *app_); }

  // Null stands for both a widget that was not found and one that exists but is hidden, so a
  // closed dialog passes the same check whether it was destroyed or kept.
  template <class W>
  W* shown(const char* name) {
    W* w = dialogs_.find<W>(name);
    return w && w->isVisible() ? w : nullptr;
  }
  // Real key events are used because setText would not emit QLineEdit's textEdited signal.
  // Selecting everything first makes the new text replace the old instead of extending it.
  void retype(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    dialogs_.pump();
  }

  testing::TempRepo repo_;
  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(BundleModalsTest, PickPrefixImportAndClose) {
  testing::TempRepo source;
  source.CommitFile("a.txt", "a\n", "base");
  source.Git({"branch", "topic"});
  source.Git({"tag", "v1"});
  testing::TempDir files;
  const std::string bundle = files.Join("laptop.bundle");
  source.Git({"bundle", "create", bundle, "--all"});
  // The target gets a history of its own, so topic can only come from the bundle.
  repo_.CommitFile("mine.txt", "mine\n", "mine");
  open(repo_.Root());

  // The answer must be in place before ImportBundle asks for a file.
  host_.pickFileAnswer = bundle;
  app_->ImportBundle();
  dialogs_.pump();
  ASSERT_NE(shown<QWidget>("bundleImportModal"), nullptr) << app_->errorMsg();
  auto* message = shown<QLabel>("bundleImportMessage");
  ASSERT_NE(message, nullptr);
  // The four refs are the source's first branch, topic, the tag v1 and HEAD, which --all bundles
  // as well.
  EXPECT_EQ(message->text().toStdString(), L::WorkbenchBundleImportMessage("4", "laptop.bundle"));
  auto* prefix = shown<QLineEdit>("bundleImportPrefix");
  auto* import = shown<QPushButton>("bundleImportAction");
  auto* note = shown<QLabel>("bundleImportNote");
  ASSERT_TRUE(prefix && import && note);
  // The proposal is the file name without its extension: laptop.bundle gives "laptop".
  EXPECT_EQ(prefix->text(), "laptop");
  EXPECT_TRUE(import->isEnabled());

  retype(prefix, "team/x");
  EXPECT_EQ(app_->bundleImportPrefix, "team/x");
  EXPECT_FALSE(import->isEnabled());
  EXPECT_EQ(note->text().toStdString(), L::WorkbenchBundleImportNote("team/x"));
  // Git refuses a ref name component that ends in ".lock".
  retype(prefix, "x.lock");
  EXPECT_FALSE(import->isEnabled());

  retype(prefix, "team");
  ASSERT_TRUE(import->isEnabled());
  QTest::mouseClick(import, Qt::LeftButton);
  dialogs_.pump();
  EXPECT_EQ(shown<QWidget>("bundleImportModal"), nullptr);
  ASSERT_NE(shown<QWidget>("bundleImportResultModal"), nullptr) << app_->errorMsg();
  EXPECT_NE(shown<QWidget>("bundleCreated"), nullptr);
  // No ref existed under this prefix before, so there is nothing to update.
  EXPECT_EQ(shown<QWidget>("bundleUpdated"), nullptr);
  EXPECT_EQ(shown<QWidget>("bundleResultEmpty"), nullptr);
  // The branch topic lands under refs/remotes/bundle/ and the prefix; equal rev-parse output shows
  // it points at the source's commit.
  EXPECT_EQ(testing::RunGit(repo_.Root(), {"rev-parse", "refs/remotes/bundle/team/topic"}).Stdout,
            testing::RunGit(source.Root(), {"rev-parse", "topic"}).Stdout);

  auto* close = shown<QPushButton>("bundleResultClose");
  ASSERT_NE(close, nullptr);
  QTest::mouseClick(close, Qt::LeftButton);
  dialogs_.pump();
  EXPECT_FALSE(app_->bundleImportResultOpen);
  EXPECT_EQ(shown<QWidget>("bundleImportResultModal"), nullptr);
}

}  // namespace
}  // namespace larkspire::views

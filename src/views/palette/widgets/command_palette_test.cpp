// The command palette over the palette part alone, offscreen, on a dialog
// stack of its own: a query without matches says so, and Escape closes it.

#include "views/palette/widgets/command_palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/palette/palette_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class CommandPaletteTest : public PartTest<PalettePart, registerPalette, QtAppTest> {
 protected:
  CommandPaletteTest() {
    registerCommandPalette(dialogs_.dialogs(), *app_);
    model::Repo repo;
    repo.ID = repo.Root = "/r";
    app_->gitRepo = repo;
    app_->gitStatus = model::Worktree{};
    frame();
  }
  // The fake host's Refresh does not sync the dialogs: the test does.
  void frame() {
    dialogs_.sync();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = dialogs_.panel(kCommandPaletteDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }

  DialogWindow dialogs_{*app_, DialogWindow::Active};
};

TEST_F(CommandPaletteTest, NoMatchShowsTheEmptyTextAndEscapeCloses) {
  app_->openPalette();
  frame();
  auto* field = part<QLineEdit>("paletteQuery");
  ASSERT_TRUE(field);
  QTest::keyClicks(field, "zzqx");
  frame();
  auto* none = part<QLabel>("paletteNone");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isVisible());
  EXPECT_EQ(none->text().toStdString(), L::WorkbenchNoCommands());
  EXPECT_FALSE(part<QListView>("paletteList")->isVisible());
  QTest::keyClick(field, Qt::Key_Escape);
  frame();
  EXPECT_FALSE(app_->paletteOpen);
}

}  // namespace
}  // namespace larkspire::views

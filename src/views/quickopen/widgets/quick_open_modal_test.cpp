// Quick open over its part alone, offscreen: the files that arrive after the
// dialog is shown show whole, and Escape closes it.

#include "views/quickopen/widgets/quick_open_modal.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/qt_app_fixture.h"
#include "views/quickopen/quickopen_part.h"
#include "views/quickopen/widgets/quick_open_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class QuickOpenModalTest
    : public QtAppTest,
      protected QuickOpenDialogOn<PartWindow<QuickOpenPart, registerQuickOpen>> {
 protected:
  QuickOpenModalTest() {
    registerQuickOpenModal(dialogs_.dialogs(), *app);
    frame();
  }
  void frame() {
    host.Drain();
    dialogs_.sync();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  template <class W>
  W* part(const char* name) {
    QWidget* panel = dialogs_.panel(kQuickOpenDialog);
    return panel ? panel->findChild<W*>(name) : nullptr;
  }

  DialogWindow dialogs_{*app, DialogWindow::Active};
};

TEST_F(QuickOpenModalTest, EscapeCloses) {
  app->gitRepo.reset();
  app->openQuickOpen();
  frame();
  auto* message = part<QLabel>("quickOpenMessage");
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text().toStdString(), L::QuickOpenNoRepo());
  QTest::keyClick(part<QLineEdit>("quickOpenQuery"), Qt::Key_Escape);
  frame();
  EXPECT_FALSE(app->quickOpen);
}

// With nothing typed the files arrive after the dialog is shown: the dialog
// grows to the list, which shows every row.
TEST_F(QuickOpenModalTest, TheFilesThatArriveShowWhole) {
  app->openQuickOpen();
  dialogs_.sync();
  ASSERT_TRUE(app->quickLoading);
  frame();
  auto* list = part<QListView>("quickOpenList");
  ASSERT_TRUE(list && list->isVisible());
  ASSERT_EQ(list->model()->rowCount(), 4);
  QWidget* panel = dialogs_.panel(kQuickOpenDialog);
  const QRect last = list->visualRect(list->model()->index(3, 0));
  EXPECT_TRUE(list->viewport()->rect().contains(last));
  EXPECT_LT(list->viewport()->mapTo(panel, last.bottomLeft()).y(), panel->height());
  EXPECT_GE(panel->height(), panel->hasHeightForWidth() ? panel->heightForWidth(panel->width())
                                                        : panel->sizeHint().height());
}

}  // namespace
}  // namespace larkspire::views

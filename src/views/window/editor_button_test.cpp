// The "Open in editor" button offscreen: without editors a click opens the
// file with the system default; with editors it offers them in a menu,
// the preferred one ticked and named in the tooltip, and a choice is
// remembered.

#include "views/framework/widgets/editor_button.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/kit/qt_app_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

namespace L = locales;

class EditorButtonTest : public QtAppTest {
 protected:
  void SetUp() override {
    app = New(&host, "test", false, true, {});
    showFakeRepo(*app);
    button = std::make_unique<EditorButton>(*app);
    button->setTarget("src/a.txt", 7);
    button->sync();
  }
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<EditorButton> button;
};

TEST_F(EditorButtonTest, WithoutEditorsAClickOpensTheFile) {
  EXPECT_EQ(button->toolTip().toStdString(), L::WorkbenchOpenExternal());
  QTest::mouseClick(button.get(), Qt::LeftButton);
  EXPECT_EQ(host.openedPaths, std::vector<std::string>{"/r/src/a.txt"});
  EXPECT_TRUE(button->menu()->actions().isEmpty());
}

TEST_F(EditorButtonTest, WithEditorsTheMenuTicksThePreferredOne) {
  app->editors = {{"vscode", "Visual Studio Code"}, {"zed", "Zed"}};
  app->gitExternalEditor = "zed";
  button->sync();
  EXPECT_EQ(button->toolTip().toStdString(), L::WorkbenchOpenInEditor("Zed"));
  QTest::mouseClick(button.get(), Qt::LeftButton);
  EXPECT_TRUE(host.openedPaths.empty());
  QStringList ticked;
  QStringList all;
  for (QAction* a : button->menu()->actions()) {
    all << a->text();
    if (a->isChecked()) ticked << a->text();
  }
  EXPECT_EQ(all.size(), 3);
  EXPECT_EQ(ticked, QStringList{QString::fromStdString(L::WorkbenchOpenInEditor("Zed"))});
  button->menu()->actions().back()->trigger();  // System default
  EXPECT_EQ(app->gitExternalEditor, "system");
  EXPECT_EQ(host.openedPaths, std::vector<std::string>{"/r/src/a.txt"});
}

}  // namespace
}  // namespace larkspire::views

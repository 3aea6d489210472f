// The Submodules dialog in a shown window over a real repository: its
// footer's buttons are drawn whole inside the dialog in either language,
// however long their labels.

#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

#include "locales/application.h"
#include "views/kit/dialog_stack.h"
#include "views/submodules/requests.h"
#include "views/submodules/submodules_part.h"
#include "views/window/repo_window_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

// The provider is a function without arguments, so the language it reports lives here, where the
// test can change it between rounds.
std::string dialogLocale;
std::string dialogLocaleNow() {
  return dialogLocale;
}

class SubmodulesDialogTest : public RepoWindowTest {
 protected:
  // The window is not opened here: the test sets dialogLocale first, so the widgets are built with
  // a known language.
  void SetUp() override {
    repo.CommitFile("a.txt", "a\n", "first");
    locales::SetLocaleProvider(&dialogLocaleNow);
  }
  // Takes the provider out again so that later tests in this program do not read dialogLocale.
  void TearDown() override {
    locales::SetLocaleProvider(nullptr);
    RepoWindowTest::TearDown();
  }
};

TEST_F(SubmodulesDialogTest, TheFooterButtonsAreDrawnWhole) {
  dialogLocale = "en";
  ASSERT_NO_FATAL_FAILURE(openRepoWindow());
  app->requests.ask(submodules::OpenList{});
  pump();
  // English comes twice to check the way back from Chinese as well, all on the dialog opened once
  // above.
  for (const char* language : {"en", "zh-Hans", "en"}) {
    SCOPED_TRACE(language);
    dialogLocale = language;
    app->refresh();
    pump();
    QWidget* panel = view->dialogs().panel(kSubmodulesDialog);
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());
    const QRect inside = panel->rect();
    for (const char* name : {"submodulesSync", "submodulesRevealParent", "submodulesRemoteAll",
                             "submodulesUpdateAll", "submodulesClose"}) {
      auto* button = panel->findChild<QPushButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      EXPECT_TRUE(button->isVisible()) << name;
      EXPECT_GE(button->width(), button->sizeHint().width()) << name << " is cut";
      // The button's own position is relative to its direct parent, so it is mapped to the panel
      // before the comparison.
      const QRect drawn(button->mapTo(panel, QPoint(0, 0)), button->size());
      EXPECT_TRUE(inside.contains(drawn)) << name << " lies outside the dialog";
    }
  }
}

}  // namespace
}  // namespace larkspire::views

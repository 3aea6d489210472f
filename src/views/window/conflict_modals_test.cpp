// The conflict resolver in the shown window at its smallest size, in either
// language: the actions below the cards cover none of them.

#include "views/conflicts/widgets/conflict_modals.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "locales/application.h"
#include "views/conflicts/conflict_merge_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {
namespace {

// The resolver is opened once over a merge with two conflicting blocks, then shown in each
// language while the test compares rectangles of its buttons and card list. The locale provider is
// passed as a plain function, which cannot capture anything, so the language it returns is kept
// here.
std::string shownLanguage;
std::string languageNow() {
  return shownLanguage;
}

class ConflictModalsTest : public RepoWindowTest {
 protected:
  void conflictMerge(const std::string& nl) { mergeWithTwoBlocks(repo, nl); }
};

TEST_F(ConflictModalsTest, InTheSmallestWindowTheActionsCoverNoCard) {
  conflictMerge("\n");
  openRepoWindow();
  view->resize(860, 620);  // the main window's minimum size
  app->openConflictBlocks("f.txt");
  pump();
  locales::SetLocaleProvider(&languageNow);
  for (const char* language : {"en", "zh-Hans"}) {
    SCOPED_TRACE(language);
    shownLanguage = language;
    // The resolver stays open while the language changes, so its texts and layout must follow
    // within this pump.
    pump();
    auto* modal = view->findChild<QWidget*>("conflictResolverModal");
    auto* list = view->findChild<QWidget*>("conflictCardList");
    ASSERT_TRUE(modal && list);
    // List, buttons and resolver are all measured in the resolver's coordinates, since rectangles
    // with different origins could not be compared.
    const QRect listRect(list->mapTo(modal, QPoint(0, 0)), list->size());
    const QRect modalRect(QPoint(0, 0), modal->size());
    for (const char* name :
         {"conflictAllOurs", "conflictAllTheirs", "conflictAllBoth", "conflictEditFile"}) {
      auto* b = view->findChild<QPushButton*>(name);
      ASSERT_TRUE(b && b->isVisible()) << name;
      const QRect r(b->mapTo(modal, QPoint(0, 0)), b->size());
      EXPECT_FALSE(r.intersects(listRect)) << name;
      EXPECT_TRUE(modalRect.contains(r)) << name << " lies within the resolver";
      EXPECT_GE(b->width(), b->sizeHint().width()) << name << " keeps its whole label";
    }
  }
  // The provider is global and not part of the fixture, so it is removed for the tests that
  // follow.
  locales::SetLocaleProvider(nullptr);
}

}  // namespace
}  // namespace larkspire::views

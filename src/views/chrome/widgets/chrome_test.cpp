// The window chrome as widgets over the chrome part alone: popovers follow
// their flags and the buttons, the menus list what the view state says,
// disabled commands are disabled.

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <memory>

#include "locales/catalog_gen.h"
#include "views/chrome/chrome_part.h"
#include "views/chrome/widgets/chrome_widgets_fixture.h"
#include "views/chrome/widgets/popovers.h"
#include "views/chrome/widgets/status_bar.h"
#include "views/chrome/widgets/toolbar.h"
#include "views/kit/qt_app_fixture.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A separator becomes a null string, which QString compares equal to an empty one, so expected
// lists can hold a plain QString() there.
QStringList actionTexts(const QMenu& menu) {
  QStringList out;
  for (QAction* a : menu.actions()) out << (a->isSeparator() ? QString() : a->text());
  return out;
}

// Runs the real toolbar and status bar over a part with a made-up repository. Tests either click
// and let the queued syncs run, or change the part and call view->sync() themselves.
class ChromeWidgets : public PartTest<ChromePart, registerChrome, QtAppTest> {
 protected:
  void SetUp() override {
    // Filled in before the window is built, so the first sync already has a repository and its
    // three branches to show.
    showFakeRepo(*app_);
    view = std::make_unique<ChromeWindow>(*app_);
    ASSERT_TRUE(view->showActive());
    view->sync();
    // The cast gives null both when no child has the name and when it has another type. The
    // assertion below covers the two, and a fatal failure in SetUp keeps the test body from
    // running on null pointers.
    toolbar = dynamic_cast<Toolbar*>(view->findChild<QWidget*>("toolbar"));
    status = dynamic_cast<StatusBar*>(view->findChild<QWidget*>("statusBar"));
    ASSERT_TRUE(toolbar && status);
  }

  // Lets queued syncs run.
  void settle() {
    // Several passes, because handling one event may queue another.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Owns the toolbar and the status bar; the two pointers below are valid as long as this window
  // is.
  std::unique_ptr<ChromeWindow> view;
  Toolbar* toolbar = nullptr;
  StatusBar* status = nullptr;
};

TEST_F(ChromeWidgets, BranchButtonOpensItsPopoverAndClosesTheOther) {
  QTest::mouseClick(toolbar->repoButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(app_->repoPopoverOpen);
  EXPECT_TRUE(toolbar->repoPopover()->isVisible());

  QTest::mouseClick(toolbar->branchButton(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(app_->branchPopoverOpen);
  EXPECT_FALSE(app_->repoPopoverOpen);
  EXPECT_FALSE(toolbar->repoPopover()->isVisible());
  ASSERT_TRUE(toolbar->branchPopover()->isVisible());
  // Under its button, and showing the local branches with the current one
  // checked.
  const QPoint button = toolbar->branchButton()->mapTo(view.get(), QPoint(0, 0));
  // Both points are mapped into the window, since the panel and the button have different parents
  // and their own positions cannot be compared.
  EXPECT_GT(toolbar->branchPopover()->panel()->mapTo(view.get(), QPoint(0, 0)).y(), button.y());
  auto rows = toolbar->branchPopover()->branchRows();
  // main and topic. origin/main is remote and gets no row, but it is part of the ×3 on the "view
  // all" row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->title(), "main");
  EXPECT_TRUE(rows[0]->checked());
  EXPECT_FALSE(rows[1]->checked());
  EXPECT_EQ(toolbar->branchPopover()->viewAllRow()->trailing(), "×3");

  // Escape dismisses it and clears the flag.
  QTest::keyClick(static_cast<QWidget*>(toolbar->branchPopover()->nameField()), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(app_->branchPopoverOpen);
  EXPECT_FALSE(toolbar->branchPopover()->isVisible());
}

TEST_F(ChromeWidgets, PressOutsideDismissesThePopover) {
  // Setting the flag shows nothing by itself; the sync below brings the widget in line with it.
  app_->repoPopoverOpen = true;
  view->sync();
  ASSERT_TRUE(toolbar->repoPopover()->isVisible());
  QTest::mouseClick(status->languageButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(app_->repoPopoverOpen);
  EXPECT_FALSE(toolbar->repoPopover()->isVisible());
  // The press that dismissed the popover was also delivered to the language button, so its menu
  // has to be closed here.
  status->languageMenu()->hide();
}

TEST_F(ChromeWidgets, SyncMenuListsFetchPerRemote) {
  app_->gitRemotes = {{"origin", "u", "u"}, {"backup", "v", "v"}};
  view->sync();
  ASSERT_TRUE(toolbar->syncButton()->isVisible());
  // Stands in for a right click; the position is in the button's own coordinates.
  emit toolbar->syncButton()->customContextMenuRequested(QPoint(4, 4));
  QMenu* menu = toolbar->syncMenuWidget();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(actionTexts(*menu),
            (QStringList{qs(L::WorkbenchFetchAll()), qs(L::WorkbenchFetchRemote("origin")),
                         qs(L::WorkbenchFetchRemote("backup")), QString(), qs(L::WorkbenchPull()),
                         qs(L::WorkbenchPullFrom()), QString(), qs(L::WorkbenchPushAs()),
                         qs(L::WorkbenchPush())}));
  for (QAction* a : menu->actions()) {
    if (!a->isSeparator()) {
      EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    }
  }
  menu->hide();
}

TEST_F(ChromeWidgets, LanguageChoiceSetsTheLanguage) {
  QTest::mouseClick(status->languageButton(), Qt::LeftButton);
  QMenu* menu = status->languageMenu();
  ASSERT_TRUE(menu->isVisible());
  EXPECT_EQ(actionTexts(*menu), (QStringList{qs(L::SettingsLanguageSystem()), "en", "zh-Hans"}));
  EXPECT_TRUE(menu->actions()[0]->isChecked());  // no language stored
  // The entries are the system, en and zh-Hans, so index 2 is zh-Hans. trigger() runs the action
  // without a click on the menu, which is why the menu is hidden by hand.
  menu->actions()[2]->trigger();
  menu->hide();
  EXPECT_EQ(host_.setLocales, (std::vector<std::string>{"zh-Hans"}));
  EXPECT_EQ(app_->settings().Language, "zh-Hans");
}

TEST_F(ChromeWidgets, ToolbarButtonsAndRepositoryActionsAreEnabled) {
  EXPECT_TRUE(toolbar->commandButton()->isEnabled());
  EXPECT_TRUE(toolbar->aiButton()->isEnabled());
  EXPECT_TRUE(toolbar->settingsButton()->isEnabled());
  EXPECT_TRUE(toolbar->syncButton()->isEnabled());
  // The repository popover fills its rows while its flag is set, so it has to be open before they
  // are read.
  app_->repoPopoverOpen = true;
  view->sync();
  auto actions = toolbar->repoPopover()->actionRows();
  ASSERT_EQ(actions.size(), 3u);
  for (auto* row : actions) EXPECT_TRUE(row->isEnabled());
}

TEST_F(ChromeWidgets, StatusBarShowsStateFetchAndVersion) {
  EXPECT_EQ(status->stateText()->fullText(), qs(L::StatusReady()));
  // The fake repository has no fetch time, so the text is the bare word without a relative time.
  EXPECT_EQ(status->fetchedText()->text(), qs(L::StatusFetched()));
  EXPECT_EQ(status->gitVersionText()->text(), "git 2.39.2");
  app_->ShowError("fetch failed");
  view->sync();
  EXPECT_EQ(status->stateText()->fullText(), "fetch failed");
  // The role is a pointer to a palette member, so the comparison holds whichever theme is active.
  EXPECT_EQ(status->dot()->role(), &DesignPalette::Danger);
}

}  // namespace
}  // namespace larkspire::views

// The window's widgets driven through real key presses, offscreen.

#include "views/window/window_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/routes.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/modal_frame.h"
#include "views/kit/toast_layer.h"
#include "views/window/window_fixture.h"
#include "views/workbench/confirms.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  // The sanitizer finds this hook by its fixed name, hence the C linkage. The pattern drops leak
  // reports whose stack passes through libfontconfig; leaks elsewhere still count.
  return "leak:libfontconfig\n";
}

namespace larkspire::views {
namespace {

// The tests change the state behind app directly, then either call view->sync() to bring the
// widgets in line at once or settle() to let a queued sync run. Which of the two a test uses
// matters: settle() alone shows that something asked for the sync.
class WindowViewTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The labels of the window get their first text in a sync, not in the constructor, so one runs
    // before each test body.
    view->sync();
  }

  // Keys go to whatever holds focus at that moment, or to the window itself when nothing does, so
  // that window-wide shortcuts still match. A shortcut's handler only queues a sync, so settle()
  // must run before the result is checked.
  void press(QKeySequence keys) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QTest::keySequence(target, keys);
    settle();
  }
};

// A dialog body with two fields that counts its syncs.
class Body : public QWidget, public Syncable {
 public:
  // The window title is what the dialog's panel shows as its own. The order in which the fields
  // are made gives their Tab order.
  explicit Body(const char* title) {
    setWindowTitle(title);
    auto* col = new QVBoxLayout(this);
    first = new QLineEdit(this);
    second = new QLineEdit(this);
    col->addWidget(first);
    col->addWidget(second);
  }
  void sync() override {
    ++syncs;
    // The hook is emptied before it is called, so it runs once. A hook that requests another sync
    // would otherwise request one in every sync that follows, without end.
    if (onSync) std::exchange(onSync, nullptr)();
  }
  QLineEdit* first;
  QLineEdit* second;
  int syncs = 0;
  std::function<void()> onSync;
};

TEST_F(WindowViewTest, KeysChangeThePageAndOpenTheSettings) {
  app->Navigate("/logs");
  view->sync();
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::Logs));
  // Pressed on the logs page, the key has to do two things: choose the tab and bring the workbench
  // page back.
  press(QKeySequence("Ctrl+4"));
  EXPECT_EQ(app->workbenchTab(), WorkbenchTab::Branches);
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::Workbench));
  // A path that matches no route leads to the last page of the stack.
  app->Navigate("/nowhere");
  view->sync();
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::NotFound));
  press(QKeySequence("Ctrl+Shift+G"));
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::Workbench));
  press(QKeySequence("Ctrl+,"));
  EXPECT_EQ(host.showSettings, 1);
  EXPECT_TRUE(app->settingsOpen);
}

TEST_F(WindowViewTest, ToastAndErrorLineFollowTheApp) {
  app->ShowToast("Saved");
  app->ShowError("Could not read the repository");
  view->sync();
  EXPECT_EQ(view->toastText(), "Saved");
  auto* error = view->findChild<QWidget*>("errorBanner");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  // An empty message clears the error, and the banner hides in the next sync.
  app->ShowError("");
  view->sync();
  EXPECT_FALSE(error->isVisible());
  EXPECT_EQ(app->toastMsg(), "");  // handed over once
}

// The provider is a plain function without captures, so the locale it answers with lives in this
// global. It keeps its value from test to test: set it before installing the provider.
std::string shownLocale;
std::string currentLocale() {
  return shownLocale;
}

TEST_F(WindowViewTest, TextsFollowTheShownLanguage) {
  // This page is built in the constructor, unlike those made on first showing, so its heading can
  // be found without going there.
  auto* heading =
      view->pages().widget(static_cast<int>(Page::NotFound))->findChild<QLabel*>("pageHeading");
  ASSERT_TRUE(heading);
  shownLocale = "en";
  locales::SetLocaleProvider(&currentLocale);
  view->sync();
  const QString english = heading->text();
  EXPECT_EQ(english.toStdString(), locales::ErrorsNotFound());
  shownLocale = "zh-Hans";
  // sync() compares the current locale with the one it last saw and sets the texts again only when
  // they differ.
  view->sync();
  EXPECT_NE(heading->text(), english);
  // The expected text comes from the same provider, so it has changed language too; the comparison
  // with the English text above is what proves the switch.
  EXPECT_EQ(heading->text().toStdString(), locales::ErrorsNotFound());
  // The provider is shared by the whole process; left in place it would change the language of the
  // tests that follow.
  locales::SetLocaleProvider(nullptr);
}

// The workspace, logs and about pages are made when first shown: one first
// shown after a switch of theme and language takes the switched ones, and
// stays in its route's place.
TEST_F(WindowViewTest, APageFirstShownLaterTakesTheThemeAndLanguageOfTheMoment) {
  // Starting light is a precondition: otherwise the dark pixels checked below would not show that
  // a switch took place.
  ASSERT_FALSE(view->property("darkTheme").toBool());
  FrameworkFixture::settings(*app).Theme = "dark";
  shownLocale = "zh-Hans";
  locales::SetLocaleProvider(&currentLocale);
  // Theme and language change here, before any route of the loop is visited, so those pages are
  // still empty placeholders when the switch is announced.
  view->sync();
  for (const char* route : {"/workspace", "/logs", "/about"}) {
    SCOPED_TRACE(route);
    app->Navigate(route);
    view->sync();
    QWidget* page = view->pages().currentWidget();
    ASSERT_TRUE(page);
    // The real page is inserted at its placeholder's index and the placeholder is then deleted, so
    // the index must still match the enum's value.
    EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(pageOf(route)));
    EXPECT_TRUE(page->isVisible());
    // Drawn dark: the bottom of the page, below its content.
    const QImage shot = view->grab().toImage();
    const QPoint at = page->mapTo(view.get(), QPoint(page->width() / 2, page->height() - 4));
    // Lightness runs from 0 to 255, so below 128 is the darker half.
    EXPECT_LT(QColor(shot.pixel(at)).lightness(), 128);
    const auto labels = page->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [](const QLabel* l) {
      // 0x4e00 is where the block of common Chinese characters starts in Unicode; Latin letters
      // and digits lie far below it.
      return std::ranges::any_of(l->text(), [](QChar c) { return c.unicode() >= 0x4e00; });
    })) << "some text is in Chinese";
  }
  app->Navigate("/workbench");
  view->sync();
  // One widget per page: a placeholder left behind would raise the count and shift every page
  // after it.
  EXPECT_EQ(view->pages().count(), static_cast<int>(Page::NotFound) + 1);
  locales::SetLocaleProvider(nullptr);
}

TEST_F(WindowViewTest, EscapeClosesOnlyTheTopDialogAndFocusReturns) {
  Body* palette = nullptr;
  Body* confirm = nullptr;
  // The window has registered its own dialogs under both ids; registering again puts these bodies
  // in their place. The factories capture by reference, so each pointer is set when its body is
  // made.
  view->dialogs().registerDialog(kCommandPaletteDialog,
                                 [&]() { return palette = new Body("Palette"); });
  view->dialogs().registerDialog(kConfirmDialog, [&]() { return confirm = new Body("Confirm"); });

  // Opened as its key would, once the palette's screen binds it.
  app->openPalette();
  view->sync();
  ASSERT_TRUE(palette);
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(QApplication::focusWidget(), palette->first);
  // Focus moves off the field it gets on opening. That it later returns to the second field then
  // proves the place was remembered, not merely reset.
  palette->second->setFocus();

  // A confirmation opened from the palette lies above it although its rank
  // is lower.
  app->requestConfirm(workbench::ConfirmDiscard{});
  view->sync();
  ASSERT_TRUE(confirm);
  // The list runs from the bottom dialog to the top one.
  EXPECT_EQ(view->dialogs().shown(),
            (std::vector<DialogID>{kCommandPaletteDialog, kConfirmDialog}));
  EXPECT_EQ(QApplication::focusWidget(), confirm->first);

  // Tab stays inside the top panel: the two fields and ×.
  press(QKeySequence(Qt::Key_Tab));
  EXPECT_EQ(QApplication::focusWidget(), confirm->second);
  press(QKeySequence(Qt::Key_Tab));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "dialogClose");
  // The object name alone does not tell whose close button has focus, so its panel is checked as
  // well.
  EXPECT_TRUE(view->dialogs().panel(kConfirmDialog)->isAncestorOf(QApplication::focusWidget()));
  press(QKeySequence(Qt::Key_Tab));
  EXPECT_EQ(QApplication::focusWidget(), confirm->first);

  press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{kCommandPaletteDialog});
  EXPECT_FALSE(confirm->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), palette->second);

  press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(app->paletteOpen);
  EXPECT_TRUE(view->dialogs().shown().empty());
}

TEST_F(WindowViewTest, RequestsFoldIntoOneSyncAndADuringSyncRequestRearms) {
  Body* body = nullptr;
  view->dialogs().registerDialog(kQuickOpenDialog, [&]() { return body = new Body("Q"); });
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(body);
  // The sync that opened the dialog has already been counted; from here only the queued ones are.
  body->syncs = 0;
  view->requestSync();
  view->requestSync();
  view->requestSync();
  settle();
  EXPECT_EQ(body->syncs, 1);

  body->syncs = 0;
  // The request arrives while a sync is running. It must lead to one more sync: a count of 1 would
  // mean it was lost, and since the hook is used up by then, the second sync asks for no third.
  body->onSync = [&] { view->requestSync(); };
  view->requestSync();
  settle();
  EXPECT_EQ(body->syncs, 2);
}

// A body that names itself as it syncs (one dialog for two kinds) shows that
// name in the frame it is synced in.
TEST_F(WindowViewTest, APanelTakesTheTitleItsBodySetsInThatSync) {
  Body* body = nullptr;
  view->dialogs().registerDialog(kQuickOpenDialog, [&]() { return body = new Body("New file"); });
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(body);
  auto* panel = static_cast<ModalFrame*>(view->dialogs().panel(kQuickOpenDialog));
  EXPECT_EQ(panel->title(), "New file");
  // The title changes inside the body's own sync and only one window sync follows, so the panel
  // has to read the title after syncing its body.
  body->onSync = [&] { body->setWindowTitle("Rename"); };
  view->sync();
  EXPECT_EQ(panel->title(), "Rename");
}

TEST_F(WindowViewTest, ResizingSwitchesBetweenTheNarrowAndWideLayouts) {
  ASSERT_FALSE(app->compactLayout());
  // Nothing but the resize asks for a sync.
  view->resize(760, 900);
  // The changed width makes resizeEvent queue a sync, and that sync hands the new width to the
  // frame step, which decides the layout. The height stays at 900 throughout, so the width alone
  // makes the difference.
  settle();
  EXPECT_TRUE(app->compactLayout());
  view->resize(1300, 900);
  settle();
  EXPECT_FALSE(app->compactLayout());
}

TEST_F(WindowViewTest, AModalClosesOnEscapeAndOnTheBackdropAndFocusReturns) {
  // The field is placed inside a page because focus returns only to a visible widget in a page or
  // an open dialog; a field elsewhere in the window would lose it to the work area.
  auto* field = new QLineEdit(view->pages().currentWidget());
  field->show();
  Body* body = nullptr;
  view->dialogs().registerDialog(kQuickOpenDialog, [&]() { return body = new Body("Quick open"); });

  for (bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Escape" : "backdrop");
    field->setFocus();
    app->quickOpen = true;
    view->sync();
    ASSERT_TRUE(body);
    EXPECT_TRUE(view->dialogs().panel(kQuickOpenDialog)->graphicsEffect());  // fading in

    // A toast raised meanwhile stays under the dialog, also after the layer's
    // timer ran.
    app->ShowToast(byEscape ? "Saved" : "Copied");
    view->sync();
    view->toasts().refresh();
    QWidget* toast = view->toasts().rows().back();
    // childAt gives the topmost widget at the toast's centre, which must belong to the dialog
    // layer that covers it.
    QWidget* top = view->childAt(toast->mapTo(view.get(), toast->rect().center()));
    EXPECT_TRUE(view->dialogs().isAncestorOf(top));
    EXPECT_EQ(QApplication::focusWidget(), body->first);
    if (byEscape) {
      press(QKeySequence(Qt::Key_Escape));
    } else {
      QWidget* panel = view->dialogs().panel(kQuickOpenDialog);
      // Five pixels up and left of the panel's corner is just outside the panel, still within the
      // dialog layer.
      QWidget* backdrop = view->dialogs().childAt(panel->geometry().topLeft() - QPoint(5, 5));
      ASSERT_TRUE(backdrop);
      EXPECT_NE(backdrop, panel);
      QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
      settle();
    }
    EXPECT_FALSE(app->quickOpen);
    EXPECT_TRUE(view->dialogs().shown().empty());
    EXPECT_EQ(QApplication::focusWidget(), field);
  }
}

// A dialog fades in from pictures of itself and of the window under it. It
// takes keys at once and its next frame shows them; once the fade ends, the
// screen shows the window as it is, with what changed under the dialog
// meanwhile.
TEST_F(WindowViewTest, AFadingDialogShowsKeysAtOnceAndEndsShowingTheWindowAsItIs) {
  auto* under = new QLabel("Before", view->pages().currentWidget());
  under->setGeometry(24, 24, 240, 24);
  under->show();
  Body* body = nullptr;
  view->dialogs().registerDialog(kQuickOpenDialog, [&]() { return body = new Body("Quick open"); });
  settle();
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(body);
  QVariantAnimation* fade = nullptr;
  for (auto* a : view->dialogs().findChildren<QVariantAnimation*>()) {
    // The layer may own several animations; the one running is the fade.
    if (a->state() == QAbstractAnimation::Running) fade = a;
  }
  ASSERT_TRUE(fade);
  fade->pause();  // held halfway
  // While paused, the fade moves only when its time is set, so the checks do not depend on how
  // fast the test runs.
  fade->setCurrentTime(fade->duration() / 2);
  QWidget* panel = view->dialogs().panel(kQuickOpenDialog);
  ASSERT_TRUE(panel->graphicsEffect());
  // The panel's geometry is relative to the dialog layer, while grab() takes the window's
  // coordinates, hence the shift by the layer's position.
  const QRect at = panel->geometry().translated(view->dialogs().pos());
  const QImage typedBefore = view->grab(at).toImage();
  EXPECT_EQ(QApplication::focusWidget(), body->first);
  QTest::keyClicks(QApplication::focusWidget(), "ab");
  EXPECT_EQ(body->first->text(), "ab");
  EXPECT_NE(view->grab(at).toImage(), typedBefore);

  under->setText("After");
  settle();  // painted while the fade holds
  // Setting the time to the full duration ends the animation even though it is paused, and the
  // effect goes with it.
  fade->setCurrentTime(fade->duration());
  EXPECT_FALSE(panel->graphicsEffect());
  settle();
  const QRect label(under->mapTo(view.get(), QPoint(0, 0)), under->size());
  // grabWindow() reads what the screen really shows, whereas view->grab() paints the widgets
  // afresh. Stale pixels left by the fade would make the two differ.
  const QImage onScreen = view->screen()->grabWindow(view->winId()).toImage().copy(label);
  // Images in different formats do not compare equal, so both are brought to one format first.
  EXPECT_EQ(onScreen.convertToFormat(QImage::Format_RGB32),
            view->grab(label).toImage().convertToFormat(QImage::Format_RGB32));
}

TEST_F(WindowViewTest, TheModalFrameKeepsItsSizeInsideTheWindow) {
  view->dialogs().registerDialog(
      kQuickOpenDialog, []() { return new Body("Quick open"); }, 560, 600);
  // The dialog asks for 560 by 600. In a window of 800 by 500 the width fits under its limit of
  // 736, but the height is cut to 440.
  view->resize(800, 500);
  FrameworkFixture::settings(*app).Motion = "off";
  app->quickOpen = true;
  view->sync();
  auto* panel = static_cast<ModalFrame*>(view->dialogs().panel(kQuickOpenDialog));
  ASSERT_TRUE(panel);
  EXPECT_FALSE(panel->graphicsEffect());      // no fade: shown whole at once
  EXPECT_EQ(panel->size(), QSize(560, 440));  // 88% of the height
  EXPECT_GT(panel->body()->height(), 300);    // the body grows to fill it
  // No sync or settle() follows: the panel must adapt during the resize itself, here to 92% of
  // 500.
  view->resize(500, 900);
  EXPECT_EQ(panel->width(), 460);  // 92% of the width
  EXPECT_EQ(panel->closeButton()->accessibleName().toStdString(), locales::ActionClose());
  QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(panel);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->role(), QAccessible::Dialog);
  EXPECT_EQ(dialog->text(QAccessible::Name), "Quick open");

  QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(app->quickOpen);
}

// A dialog sized by its content keeps its size while it is open: it grows
// when new content would be clipped and never shrinks back; opened again, it
// takes its content's size afresh.
TEST_F(WindowViewTest, AnOpenDialogGrowsToItsContentAndNeverShrinks) {
  Body* body = nullptr;
  // Only a width is given, which leaves the height to the content.
  view->dialogs().registerDialog(
      kQuickOpenDialog, [&]() { return body = new Body("Tags"); }, 480);
  FrameworkFixture::settings(*app).Motion = "off";
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(body);
  auto* panel = static_cast<ModalFrame*>(view->dialogs().panel(kQuickOpenDialog));
  const QSize opened = panel->size();

  auto* more = new QLabel("one\ntwo\nthree\nfour\nfive\nsix", body);
  body->layout()->addWidget(more);
  view->sync();
  const QSize grown = panel->size();
  EXPECT_EQ(grown.width(), opened.width());
  EXPECT_GT(grown.height(), opened.height());
  // All of the new content shows, the moment it is synced.
  EXPECT_LE(more->mapTo(panel, QPoint(0, more->height())).y(), panel->height());
  // At its full preferred height the label was not squeezed to fit.
  EXPECT_EQ(more->height(), more->sizeHint().height());

  // Hiding the label must not shrink the panel, and showing it again must not make it grow a
  // second time.
  for (bool shown : {false, true, false}) {
    SCOPED_TRACE(shown);
    more->setVisible(shown);
    view->sync();
    settle();
    EXPECT_EQ(panel->size(), grown);
  }

  // The loop left the extra label hidden, so on reopening the content is just the two fields again
  // and the first size is expected. The panel outlives the closing, which is why the same pointer
  // can be read afterwards.
  app->quickOpen = false;
  view->sync();
  app->quickOpen = true;
  view->sync();
  EXPECT_EQ(panel->size(), opened);
}

// The toast titles shown, oldest first.
std::vector<std::string> shownToasts(WindowView& view) {
  std::vector<std::string> out;
  for (QWidget* row : view.toasts().rows()) out.push_back(row->accessibleName().toStdString());
  return out;
}

TEST_F(WindowViewTest, AtMostThreeToastsShowAndAnActionRunsOnceAndCloses) {
  int runs = 0;
  for (const char* msg : {"one", "two", "three"}) {
    app->ShowToast(msg);
    view->sync();
  }
  // The fourth toast pushes "one" out of view, but it is kept and waits for a free place.
  app->ShowToast(Toast{"Pushed", "Undo", [&] { ++runs; }, ""});
  view->sync();
  app->ShowToast("two");  // again: replaced in place, not stacked
  view->sync();
  EXPECT_EQ(shownToasts(*view), (std::vector<std::string>{"two", "three", "Pushed"}));
  EXPECT_EQ(view->toastText(), "Pushed");
  QAccessibleInterface* alert = QAccessible::queryAccessibleInterface(view->toasts().rows().back());
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
  EXPECT_EQ(alert->text(QAccessible::Name), "Pushed");

  auto* action = view->toasts().rows().back()->findChild<QPushButton*>("toastAction");
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->isVisible());
  // The click runs the action and closes its toast, which frees the place that "one" then takes.
  QTest::mouseClick(action, Qt::LeftButton);
  settle();
  EXPECT_EQ(runs, 1);
  // The oldest, unseen until now, comes back.
  EXPECT_EQ(shownToasts(*view), (std::vector<std::string>{"one", "two", "three"}));

  // Escape closes the toast that has focus.
  view->toasts().rows()[1]->findChild<QPushButton*>("toastClose")->setFocus();
  // Row 1 of "one", "two", "three" is "two", so that is the toast to go.
  press(QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(shownToasts(*view), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(runs, 1);
}

TEST_F(WindowViewTest, ToastsStackFromTheTopCentredRightOfTheRail) {
  app->ShowToast(std::string(200, 'x'));  // wider than a toast may be
  view->sync();
  app->ShowToast("Saved");
  view->sync();
  for (int rail : {0, 52, 220}) {
    SCOPED_TRACE(rail);
    // The width is set on the layer directly, with no sync after it: a sync would put the frame's
    // own rail width back.
    view->toasts().setRailWidth(rail);
    auto rows = view->toasts().rows();
    ASSERT_EQ(rows.size(), 2u);
    const QRect first(rows[0]->mapTo(view.get(), QPoint()), rows[0]->size());
    const QRect second(rows[1]->mapTo(view.get(), QPoint()), rows[1]->size());
    EXPECT_EQ(first.top(), 46);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach its edge, then
    // the gap of 8.
    EXPECT_EQ(second.top(), first.bottom() + 1 + 8);
    // The toasts are centred in what the rail leaves free, less 16 on either side. With a rail of
    // 220 that is 236 to 1284, so the centre is at 760; without one it is at 650.
    const int areaLeft = 16 + rail, areaRight = 1300 - 16;
    EXPECT_NEAR(first.center().x(), (areaLeft + areaRight) / 2, 1);
    EXPECT_NEAR(second.center().x(), (areaLeft + areaRight) / 2, 1);
    EXPECT_EQ(first.width(), 420);
    // A short toast takes the width of its text instead of the 420 the long one is held to.
    EXPECT_LT(second.width(), 200);
  }
}

TEST_F(WindowViewTest, ToastsStandStillWhileFocusedOrTheWindowIsInactive) {
  // The layer reads this variable as its clock, so time passes only where the test adds to it.
  ToastTime now{};
  // A second layer beside the window's own, needed for the clock; as a child of the view it is
  // deleted with it.
  auto* layer = new ToastLayer(view.get(), [&] { return now; });
  ToastSpec s;
  s.ID = s.Title = "Copied";
  layer->add(s);
  ASSERT_EQ(layer->rows().size(), 1u);
  auto age = [&] { return layer->list().Age(layer->list().Entries().at(0)); };

  now += std::chrono::seconds(1);
  layer->rows()[0]->findChild<QPushButton*>("toastClose")->setFocus();
  EXPECT_TRUE(layer->list().Paused());
  now += std::chrono::seconds(10);
  // One second passed before the close button took focus; the ten after it do not count.
  EXPECT_EQ(age(), std::chrono::seconds(1));

  view->setFocus();
  EXPECT_FALSE(layer->list().Paused());
  now += std::chrono::seconds(1);

  // Another window in front.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  EXPECT_TRUE(layer->list().Paused());
  now += std::chrono::seconds(10);
  layer->refresh();
  // One second before the focus and one after it make two; the ten spent behind the other window
  // are left out, even though refresh() ran meanwhile.
  EXPECT_EQ(age(), std::chrono::seconds(2));

  QApplication::setActiveWindow(view.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  EXPECT_FALSE(layer->list().Paused());
  // Two more seconds bring the age to four, by which a toast like this has run out.
  now += std::chrono::seconds(2);
  layer->refresh();  // the timer's call
  EXPECT_TRUE(layer->rows().empty());
}

}  // namespace
}  // namespace larkspire::views

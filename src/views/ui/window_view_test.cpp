// The window's widgets driven through real key presses, offscreen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include "locales/application.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/fake_host.h"
#include "views/routes.h"
#include "views/ui/dialog_stack.h"
#include "views/ui/qt_app_fixture.h"
#include "views/ui/window_view.h"

// fontconfig keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace larkspire::views {
namespace {

// Drives a shown, active WindowView over a FakeHost. Members are destroyed in reverse order of
// declaration, so the view goes before the app it was built on, and the app before the host.
class WindowViewTest : public QtAppTest {
 protected:
  void SetUp() override {
    app = New(&host, "test", false, true, {});
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    // Key presses are aimed at the application's focus widget, which exists only while a window is
    // active; so the wait below must succeed before a test begins.
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->sync();
  }

  // Lets queued syncs run.
  void settle() {
    // One round may queue work for the next, such as a sync requested during a sync, so a single
    // pass would not be enough.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  // Sends the keys where a user's typing would land, or to the window itself when nothing has
  // focus, and returns only after the syncs they queued have had their turn.
  void press(QKeySequence keys) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : view.get();
    QTest::keySequence(target, keys);
    settle();
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

// A dialog body with two fields that counts its syncs.
class Body : public QWidget, public Syncable {
 public:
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
    // The hook is emptied before it is called, so it runs for one sync only; a hook that requests
    // another sync therefore cannot keep the loop going.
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
  // Tabs count from zero, so Ctrl+4 gives workbenchTab 3; it must also leave the logs page for the
  // workbench.
  press(QKeySequence("Ctrl+4"));
  EXPECT_EQ(app->workbenchTab, 3);
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::Workbench));
  app->Navigate("/nowhere");
  view->sync();
  EXPECT_EQ(view->pages().currentIndex(), static_cast<int>(Page::NotFound));
  // Pressed on the not-found page, so the shortcut has to work where no regular page is shown.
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
  auto* error = view->findChild<QWidget*>("errorLine");
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->isVisible());
  // An empty message clears the error, and the next sync hides its line.
  app->ShowError("");
  view->sync();
  EXPECT_FALSE(error->isVisible());
  EXPECT_EQ(app->toastMsg, "");  // handed over once
}

// The provider is a plain function without captures, so the locale it returns is kept at namespace
// scope where the test can change it.
std::string shownLocale;
std::string currentLocale() { return shownLocale; }

TEST_F(WindowViewTest, TextsFollowTheShownLanguage) {
  auto* heading = view->pages().currentWidget()->findChild<QLabel*>("pageHeading");
  ASSERT_TRUE(heading);
  shownLocale = "en";
  locales::SetLocaleProvider(&currentLocale);
  view->sync();
  const QString english = heading->text();
  EXPECT_EQ(english.toStdString(), locales::WorkbenchTitle());
  // Only the provider's answer changes here; the sync that follows has to fetch the texts again.
  shownLocale = "zh-Hans";
  view->sync();
  EXPECT_NE(heading->text(), english);
  EXPECT_EQ(heading->text().toStdString(), locales::WorkbenchTitle());
  // The provider is set through a free function and would outlast this fixture, so it is taken
  // back for the tests that follow.
  locales::SetLocaleProvider(nullptr);
}

TEST_F(WindowViewTest, EscapeClosesOnlyTheTopDialogAndFocusReturns) {
  Body* palette = nullptr;
  Body* confirm = nullptr;
  // The pointer stays null until the window calls this factory, so the assertion after Ctrl+K also
  // shows that the dialog was built on opening.
  view->dialogs().registerDialog(DialogID::CommandPalette, [&](App&) {
    return palette = new Body("Palette");
  });
  view->dialogs().registerDialog(DialogID::Confirm, [&](App&) {
    return confirm = new Body("Confirm");
  });

  press(QKeySequence("Ctrl+K"));
  ASSERT_TRUE(palette);
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(QApplication::focusWidget(), palette->first);
  // Focus leaves the first field on purpose: when the confirmation closes, focus on the second
  // field proves it was restored and not just set to the default again.
  palette->second->setFocus();

  // A confirmation opened from the palette lies above it although its rank
  // is lower.
  app->confirmOpen = true;
  view->sync();
  ASSERT_TRUE(confirm);
  // The list runs from the bottom dialog to the top one, in the order they opened.
  EXPECT_EQ(view->dialogs().shown(),
            (std::vector<DialogID>{DialogID::CommandPalette, DialogID::Confirm}));
  EXPECT_EQ(QApplication::focusWidget(), confirm->first);

  // Tab stays inside the top panel: the two fields and ×.
  press(QKeySequence(Qt::Key_Tab));
  EXPECT_EQ(QApplication::focusWidget(), confirm->second);
  press(QKeySequence(Qt::Key_Tab));
  ASSERT_TRUE(QApplication::focusWidget());
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "dialogClose");
  EXPECT_TRUE(view->dialogs().panel(DialogID::Confirm)->isAncestorOf(QApplication::focusWidget()));
  // The third Tab wraps from the close button to the first field instead of reaching the palette
  // beneath.
  press(QKeySequence(Qt::Key_Tab));
  EXPECT_EQ(QApplication::focusWidget(), confirm->first);

  press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(app->confirmOpen);
  EXPECT_TRUE(app->paletteOpen);
  EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{DialogID::CommandPalette});
  // Reading the body after its dialog closed relies on it being hidden, not deleted.
  EXPECT_FALSE(confirm->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), palette->second);

  press(QKeySequence(Qt::Key_Escape));
  EXPECT_FALSE(app->paletteOpen);
  EXPECT_TRUE(view->dialogs().shown().empty());
}

TEST_F(WindowViewTest, RequestsFoldIntoOneSyncAndADuringSyncRequestRearms) {
  Body* body = nullptr;
  view->dialogs().registerDialog(DialogID::QuickOpen, [&](App&) { return body = new Body("Q"); });
  app->quickOpen = true;
  view->sync();
  ASSERT_TRUE(body);
  // Opening the dialog has already synced the body, so the count restarts before the requests are
  // measured.
  body->syncs = 0;
  // All three requests are made before events run again, so they must share one pending sync.
  view->requestSync();
  view->requestSync();
  view->requestSync();
  settle();
  EXPECT_EQ(body->syncs, 1);

  body->syncs = 0;
  // Asks for a sync from inside a running one. The first sync runs the hook, the second finds it
  // empty, which makes two; a request dropped while syncing would leave the count at one.
  body->onSync = [&] { view->requestSync(); };
  view->requestSync();
  settle();
  EXPECT_EQ(body->syncs, 2);
}

}  // namespace
}  // namespace larkspire::views

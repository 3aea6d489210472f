// The confirmation dialog in a real window, offscreen.

#include "views/framework/widgets/confirm_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "locales/catalog_gen.h"
#include "views/ai/confirms.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/kit.h"
#include "views/stashes/confirms.h"
#include "views/tags/confirms.h"
#include "views/window/window_fixture.h"

namespace larkspire::views {
namespace {

using kit::KitButton;

// Tests drive the dialog through the app's state and the window's widgets. app->requestConfirm()
// records the question, view->sync() makes the dialog stack show it, and clicks or keys on its
// buttons come back as app->confirmOpen() and calls of the functions held in app->confirmActions.
// The fake host does not sync the window by itself, so each change of state needs a sync before
// the widgets are checked. Actions are kept per kind of confirmation.
class ConfirmDialogTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    view->dialogs().setAnimated(false);
    // A small body with one line edit gives the first test a dialog to lie below the confirmation,
    // without depending on real palette content.
    view->dialogs().registerDialog(kCommandPaletteDialog, []() {
      auto* body = new QWidget;
      body->setWindowTitle("Palette");
      (new QVBoxLayout(body))->addWidget(new QLineEdit(body));
      return body;
    });
    view->sync();
  }

  ConfirmDialog* dialog() {
    QWidget* panel = view->dialogs().panel(kConfirmDialog);
    // No Q_OBJECT: found by name, not by findChild's cast.
    return panel ? dynamic_cast<ConfirmDialog*>(panel->findChild<QWidget*>("confirmDialog"))
                 : nullptr;
  }

  // The dialog drawn at the centre of the window.
  QWidget* panelOnTop() {
    // childAt() gives the innermost visible widget at the centre, so the loop climbs its parents
    // to the enclosing panel. The result is null when no panel lies there.
    QWidget* w = view->dialogs().childAt(view->dialogs().rect().center());
    while (w && w->objectName() != "dialogPanel") w = w->parentWidget();
    return w;
  }
};

TEST_F(ConfirmDialogTest, AskedFromADialogItLiesAboveAndEscapeClosesOnlyIt) {
  // In the first pass both dialogs reach the stack in a single sync, so the confirmation must come
  // out above without having been opened later. In the second the palette is already shown when
  // the question comes.
  for (bool sameFrame : {false, true}) {
    SCOPED_TRACE(sameFrame ? "opened in the same frame" : "opened later");
    app->paletteOpen = true;
    if (!sameFrame) view->sync();
    app->requestConfirm(tags::ConfirmDeleteTag{"v1.0"});
    view->sync();
    EXPECT_EQ(view->dialogs().shown(),
              (std::vector<DialogID>{kCommandPaletteDialog, kConfirmDialog}));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(panelOnTop(), view->dialogs().panel(kConfirmDialog));
    // Its own layout: no header, no ×.
    EXPECT_FALSE(
        view->dialogs().panel(kConfirmDialog)->findChild<QWidget*>("dialogHeader")->isVisible());

    // The key goes to whatever holds the focus, as a real key press would, so this also needs the
    // focus to have moved off the palette: otherwise Escape would close the wrong dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    view->sync();
    EXPECT_FALSE(app->confirmOpen());
    EXPECT_FALSE(app->confirming<tags::ConfirmDeleteTag>());
    EXPECT_TRUE(app->paletteOpen);
    EXPECT_EQ(view->dialogs().shown(), std::vector<DialogID>{kCommandPaletteDialog});
    // The palette is closed again so that the next pass starts with an empty stack.
    app->paletteOpen = false;
    view->sync();
  }
}

TEST_F(ConfirmDialogTest, ShowsTheKindAndRunsItsAction) {
  // Without a registered operation the kind's action is off.
  app->confirmActions.add<stashes::ConfirmDropStash>({});
  app->requestConfirm(stashes::ConfirmDropStash{"stash@{2}"});
  view->sync();
  ConfirmDialog* d = dialog();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->noteText().toStdString(), locales::ModalSnapshotNote());
  EXPECT_EQ(d->actionButton()->property("kind").toString(), "danger");
  EXPECT_EQ(d->actionButton()->label().toStdString(), locales::WorkbenchDrop());
  EXPECT_TRUE(view->findChild<QLabel*>("confirmTitle")->isVisible());
  EXPECT_FALSE(d->actionButton()->isEnabled());
  // A disabled button ignores the click, so the question has to stay open.
  QTest::mouseClick(d->actionButton(), Qt::LeftButton);
  view->sync();
  EXPECT_TRUE(app->confirmOpen());

  std::vector<std::string> dropped;
  app->confirmActions.add<stashes::ConfirmDropStash>(
      [&dropped](const stashes::ConfirmDropStash& c) { dropped.push_back(c.stash); });
  // The dialog is already open when its action arrives; this sync enables the button on the same
  // widget, which is why d stays in use.
  view->sync();
  ASSERT_TRUE(d->actionButton()->isEnabled());
  QTest::mouseClick(d->actionButton(), Qt::LeftButton);
  view->sync();
  EXPECT_FALSE(app->confirmOpen());
  // One click gives one call, and the action receives the stash named in the request.
  EXPECT_EQ(dropped, std::vector<std::string>{"stash@{2}"});
  EXPECT_FALSE(app->confirming<stashes::ConfirmDropStash>());
  EXPECT_TRUE(view->dialogs().shown().empty());

  // A normal kind without a note; its action stays off until it may run.
  int generated = 0;
  app->confirmActions.add<ai::ConfirmAICommit>(nullptr);
  app->confirmActions.add<ai::ConfirmAICommit>(
      [&generated](const ai::ConfirmAICommit&) { ++generated; });
  app->requestConfirm(ai::ConfirmAICommit{});
  view->sync();
  // isVisibleTo(d) asks whether the note would show if d were shown, so the result depends on the
  // note being hidden and not on the state of the window.
  EXPECT_FALSE(d->findChild<QLabel*>("confirmNote")->isVisibleTo(d));
  EXPECT_EQ(d->actionButton()->property("kind").toString(), "primary");
  EXPECT_FALSE(d->actionButton()->isEnabled());
  // A registered action is not enough for this kind: the button also waits for aiScopeReady.
  app->aiScopeReady = true;
  view->sync();
  EXPECT_TRUE(d->actionButton()->isEnabled());
  QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(app->confirmOpen());
  EXPECT_EQ(generated, 0);
}

// Focus enters on the action, drawn as the default, and Enter presses it;
// Enter on Cancel, reached by Tab, cancels. For a destructive kind and a
// normal one.
TEST_F(ConfirmDialogTest, EnterPressesTheFocusedButtonTheActionFirst) {
  int dropped = 0, generated = 0;
  app->confirmActions.add<stashes::ConfirmDropStash>({});
  app->confirmActions.add<stashes::ConfirmDropStash>(
      [&dropped](const stashes::ConfirmDropStash&) { ++dropped; });
  app->confirmActions.add<ai::ConfirmAICommit>({});
  app->confirmActions.add<ai::ConfirmAICommit>(
      [&generated](const ai::ConfirmAICommit&) { ++generated; });
  app->aiScopeReady = true;
  struct Kind {
    const char* name;
    std::function<void()> ask;
    // A reference to the counter, so that reading it after the key press sees the new count.
    const int& ran;
  };
  const Kind kinds[] = {
      {"destructive", [this] { app->requestConfirm(stashes::ConfirmDropStash{"stash@{0}"}); },
       dropped},
      {"normal", [this] { app->requestConfirm(ai::ConfirmAICommit{}); }, generated},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    for (bool tabToCancel : {false, true}) {
      SCOPED_TRACE(tabToCancel ? "Tab to Cancel" : "as opened");
      // The counts carry over between passes, so each is compared with its own start. For the
      // destructive kind Enter takes dropped from 0 to 1, and the pass through Cancel starts at 1
      // and must end at 1.
      const int before = kind.ran;
      kind.ask();
      view->sync();
      ConfirmDialog* d = dialog();
      ASSERT_TRUE(d);
      EXPECT_TRUE(d->actionButton()->isDefault());
      // The keys below go to the focused widget, so the test stops here if the focus is elsewhere.
      ASSERT_EQ(QApplication::focusWidget(), d->actionButton());
      if (tabToCancel) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), d->cancelButton());
      }
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
      view->sync();
      EXPECT_FALSE(app->confirmOpen());
      EXPECT_EQ(kind.ran, before + (tabToCancel ? 0 : 1));
    }
  }
}

// A confirmation is laid out whole before its first paint: its buttons lie
// inside the panel, and nothing of it moves in the frames that follow.
TEST_F(ConfirmDialogTest, LaidOutWholeBeforeItsFirstPaint) {
  struct Case {
    AnyConfirm kind;  // a long tag wraps the message
  };
  const Case cases[] = {
      {tags::ConfirmDeleteTag{"v1.0"}},
      {tags::ConfirmDeleteTag{"release/" + std::string(120, 'x') + " and more words to wrap"}},
      {tags::ConfirmDeleteTags{{"a.txt", "b.txt"}}},  // a message and a note
      {ai::ConfirmAICommit{}},                        // no note
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.kind()));
    app->requestConfirm(c.kind);
    view->sync();
    ConfirmDialog* d = dialog();
    ASSERT_TRUE(d);
    QWidget* panel = view->dialogs().panel(kConfirmDialog);
    // The first entry is the panel in its parent's coordinates, followed by Cancel and the action
    // in the panel's own. A shift of the panel and a shift inside it both change the list.
    auto geometry = [&] {
      std::vector<QRect> out = {panel->geometry()};
      for (QWidget* w :
           {static_cast<QWidget*>(d->cancelButton()), static_cast<QWidget*>(d->actionButton())}) {
        out.push_back(QRect(w->mapTo(panel, QPoint(0, 0)), w->size()));
      }
      return out;
    };
    // Taken straight after the sync, before settle(), so a layout that is only finished later
    // shows up as a difference below.
    const std::vector<QRect> first = geometry();
    // Starts at 1 because entry 0 is the panel itself.
    for (size_t i = 1; i < first.size(); ++i) {
      EXPECT_TRUE(QRect(QPoint(0, 0), panel->size()).contains(first[i])) << i;
    }
    // The next frame, as any later step of the window, places it again.
    settle();
    view->sync();
    settle();
    EXPECT_EQ(geometry(), first);
    // Cancelling ends this question before the next case asks its own.
    app->confirmCancel();
    view->sync();
  }
}

}  // namespace
}  // namespace larkspire::views

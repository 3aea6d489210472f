#pragma once

// Test-only: a shown window holding a dialog stack over one record's
// framework, for the tests of a feature's widgets and dialogs over its part
// alone. The test registers the dialogs it drives
// (registerX(window.dialogs(), *app_)) on a window shown at once (Active) or
// shows it after (showActive); sync settles and stacks the open ones as the
// main window's frame does, and pump runs the background work first. Dialogs
// show at once unless the test turns the fade on. Tests of a dialog among the
// whole window's (its placement beside the others, the window's keys) run on
// the window itself (views/window/window_fixture.h).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_part.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/theme.h"

namespace larkspire::views {

class DialogWindow : public QWidget {
 public:
  // Hidden until the test shows it, or shown as the active one at once (a
  // test's member, for a window that holds only the dialogs).
  enum Start { Hidden, Active };

  // The window has the main window's size; the record's host is the test's
  // FakeHost.
  explicit DialogWindow(FrameworkPart& fw, Start start = Hidden)
      : fw_(fw), dialogs_(new DialogStack(fw, this)) {
    resize(1300, 900);
    // A dialog closed from the stack (Escape, ×, the backdrop) redraws, as
    // the window's next frame does.
    dialogs_->setOnClosed([this] { syncLater(); });
    if (start == Active) {
      EXPECT_TRUE(showActive());
    }
  }

  // Shows the window as the active one, so that focus moves into a dialog
  // and Escape reaches it; false when it did not become active.
  bool showActive() {
    show();
    QApplication::setActiveWindow(this);
    return QTest::qWaitForWindowActive(this);
  }

  DialogStack& dialogs() { return *dialogs_; }
  // The panel of a dialog once it has been built; null before.
  QWidget* panel(DialogID id) const { return dialogs_->panel(id); }

  // The first widget of the name in the window, or null.
  template <class W>
  W* find(const char* name) const {
    return findChild<W*>(name);
  }

  // Opening a dialog fades it in, as with the motion setting on; off by
  // default, so that a dialog shows whole at once.
  void setAnimated(bool on) { animated_ = on; }

  // Syncs once the events being handled are done, as a click's redraw does.
  void syncLater() {
    QMetaObject::invokeMethod(
        this, [this] { sync(); }, Qt::QueuedConnection);
  }

  // A feature's widget the window holds: synced with every frame, ahead of
  // the dialogs, and redrawn after it acts, as the main window does.
  template <class W>
  W* follow(W* widget) {
    widget->setOnActed([this] { syncLater(); });
    followed_.push_back([widget] { widget->sync(); });
    return widget;
  }

  // A frame: the followed widgets sync, the window takes the theme, closed
  // confirmations and prompts settle, the open dialogs show in their
  // stacking order.
  virtual void sync() {
    for (const auto& syncWidget : followed_) syncWidget();
    applyTheme(*this, fw_.settings().Theme, fw_.settings().Density);
    fw_.settleConfirm();
    fw_.settlePrompts();
    order_ = stackDialogs(fw_, order_);
    dialogs_->setAnimated(animated_ && fw_.settings().Motion != "off");
    dialogs_->raise();  // above the widgets a window adds
    dialogs_->sync(order_);
  }

  // Runs the finished background work and lets the dialogs follow.
  void pump() {
    auto& host = dynamic_cast<FakeHost&>(*fw_.host());
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      sync();
    }
  }

 private:
  FrameworkPart& fw_;
  DialogStack* dialogs_;
  std::vector<DialogID> order_;
  std::vector<std::function<void()>> followed_;
  bool animated_ = false;
};

// A part's test (Base: GitPartTest<XPart, registerX, QtAppTest>) whose
// dialogs show in a DialogWindow; registerDialogs adds those it drives.
template <class Base>
class DialogWindowOn : public Base {
 protected:
  // Shows the repository at path under a window holding the test's dialogs.
  void openRepoWindow(const std::string& path) {
    this->open(path);
    view = std::make_unique<DialogWindow>(*this->app_);
    registerDialogs(view->dialogs());
    ASSERT_TRUE(view->showActive());
    pump();
  }

  void pump() { view->pump(); }

  virtual void registerDialogs(DialogStack& dialogs) = 0;

  std::unique_ptr<DialogWindow> view;
};

}  // namespace larkspire::views

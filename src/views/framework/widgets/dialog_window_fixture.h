#pragma once

// Test-only: a shown window holding a dialog stack over one record's
// framework, for the tests of a feature's widgets and dialogs over its part
// alone. The test registers the dialogs it drives
// (registerX(view->dialogs(), *app_)); sync settles and stacks the open ones
// as the main window's frame does. Tests of a dialog among the whole
// window's (its placement beside the others, the window's keys) run on the
// window itself (views/window/window_fixture.h).

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/framework_part.h"
#include "views/kit/dialog_stack.h"
#include "views/kit/theme.h"

namespace larkspire::views {

class DialogWindow : public QWidget {
 public:
  explicit DialogWindow(FrameworkPart& fw) : fw_(fw), dialogs_(new DialogStack(fw, this)) {
    resize(1300, 900);
    // A dialog closed from the stack (Escape, ×, the backdrop) redraws, as
    // the window's next frame does.
    dialogs_->setOnClosed([this] { syncLater(); });
  }

  // Shows the window as the active one, so that focus moves into a dialog;
  // false when it did not become active.
  bool showActive() {
    show();
    QApplication::setActiveWindow(this);
    return QTest::qWaitForWindowActive(this);
  }

  DialogStack& dialogs() { return *dialogs_; }

  // Syncs once the events being handled are done, as a click's redraw does.
  void syncLater() {
    QMetaObject::invokeMethod(
        this, [this] { sync(); }, Qt::QueuedConnection);
  }

  // The framework's part of a frame: the window takes the theme, closed
  // confirmations and prompts settle, the open dialogs show in their
  // stacking order. A window holding a feature's other widgets syncs them
  // too.
  virtual void sync() {
    applyTheme(*this, fw_.settings.Theme, fw_.settings.Density);
    fw_.settleConfirm();
    fw_.settlePrompts();
    order_ = stackDialogs(fw_, order_);
    dialogs_->setAnimated(fw_.settings.Motion != "off");
    dialogs_->raise();  // above the widgets a window adds
    dialogs_->sync(order_);
  }

 private:
  FrameworkPart& fw_;
  DialogStack* dialogs_;
  std::vector<DialogID> order_;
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

  // Runs the finished background work and lets the dialogs follow.
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (this->host_.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  virtual void registerDialogs(DialogStack& dialogs) = 0;

  std::unique_ptr<DialogWindow> view;
};

}  // namespace larkspire::views

#pragma once

// Test-only: a shown window holding a dialog stack over one record's
// framework and nothing else, for the tests of a feature's dialogs over its
// part alone. The test registers the dialogs it drives
// (registerX(view->dialogs(), *app_)); sync settles and stacks the open ones
// as the main window's frame does. Tests of a dialog among the whole
// window's (its placement beside the others, the window's keys) run on the
// window itself (views/window/window_fixture.h).

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <vector>

#include "views/framework/dialogs.h"
#include "views/framework/framework_part.h"
#include "views/kit/dialog_stack.h"

namespace larkspire::views {

class DialogWindow : public QWidget {
 public:
  explicit DialogWindow(FrameworkPart& fw) : fw_(fw), dialogs_(new DialogStack(fw, this)) {
    resize(1300, 900);
    // A dialog closed from the stack (Escape, ×, the backdrop) redraws, as
    // the window's next frame does.
    dialogs_->setOnClosed(
        [this] { QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection); });
  }

  // Shows the window as the active one, so that focus moves into a dialog;
  // false when it did not become active.
  bool showActive() {
    show();
    QApplication::setActiveWindow(this);
    return QTest::qWaitForWindowActive(this);
  }

  DialogStack& dialogs() { return *dialogs_; }

  // The framework's part of a frame: closed confirmations and prompts
  // settle, the open dialogs show in their stacking order. A window holding
  // a feature's other widgets syncs them too.
  virtual void sync() {
    fw_.settleConfirm();
    fw_.settlePrompts();
    order_ = stackDialogs(fw_, order_);
    dialogs_->setAnimated(fw_.settings.Motion != "off");
    dialogs_->sync(order_);
  }

 private:
  FrameworkPart& fw_;
  DialogStack* dialogs_;
  std::vector<DialogID> order_;
};

}  // namespace larkspire::views

#pragma once

// Test-only: a feature's dialogs without the main window, offscreen. A shown
// window of its own holds a dialog stack over the record's framework; the
// feature's tests register its dialogs with stack(), and sync() (or pump(),
// after the background work) shows the open ones in the order the window's
// frame step stacks them, each body synced. Dialogs show at once (no fade).

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "views/framework/dialogs.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_part.h"
#include "views/kit/dialog_stack.h"

namespace larkspire::views {

class DialogStackHost {
 public:
  // The window has the size the shown window's tests give theirs.
  DialogStackHost(FrameworkPart& fw, FakeHost& host) : host_(host), stack_(fw, &window_) {
    stack_.setAnimated(false);
    window_.resize(1300, 900);
    window_.show();
    // Active, so that focus moves into a dialog and Escape reaches it.
    QApplication::setActiveWindow(&window_);
    static_cast<void>(QTest::qWaitForWindowActive(&window_));
  }

  DialogStack& stack() { return stack_; }
  QWidget& window() { return window_; }

  // Shows the open dialogs as the window's frame does.
  void sync() { stack_.sync(stackDialogs(stack_.framework(), stack_.shown())); }

  // Runs the finished background work and lets the dialogs follow.
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host_.Drain() > 0) {
      }
      QApplication::processEvents();
      sync();
    }
  }

  QWidget* panel(DialogID id) const { return stack_.panel(id); }

  // The first widget of the name in the window, or null.
  template <class W>
  W* find(const char* name) {
    return window_.findChild<W*>(name);
  }

 private:
  FakeHost& host_;
  QWidget window_;
  DialogStack stack_;
};

}  // namespace larkspire::views

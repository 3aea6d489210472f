#pragma once

// A shown main window over a fake host, offscreen, for the widget tests.

#include <QApplication>
#include <QTest>
#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {

class WindowTest : public QtAppTest {
 protected:
  void SetUp() override {
    app = New(&host, "test", false, true, {});
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }

  // Lets queued syncs run.
  void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }

  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

}  // namespace larkspire::views

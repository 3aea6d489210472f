#pragma once

// Test-only: the repositories' screens shown in a window, written once for
// the repositories' part alone (RepoScreensOn<PartWindow<ReposPart,
// registerRepos>, ReposWindow>) and the whole window (RepoScreensOn<WholeWindow,
// WindowView>, in views/window/).

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/framework/framework_fixture.h"
#include "views/framework/widgets/dialog_window_fixture.h"
#include "views/kit/kit.h"
#include "views/kit/qt_app_fixture.h"
#include "views/repos/repos_part.h"
#include "views/repos/widgets/onboarding.h"
#include "views/repos/widgets/repo_tabs.h"
#include "views/repos/widgets/welcome.h"

namespace larkspire::views {

// The repositories' widgets alone in a window of the main window's size: the
// tab strip in a rail's column beside the welcome screen, and the dialogs
// (the onboarding) over them, themed as the main window is.
class ReposWindow : public DialogWindow {
 public:
  explicit ReposWindow(ReposPart& part) : DialogWindow(part.session()) {
    auto* row = kit::hbox(this, 0);
    auto* rail = new QWidget(this);
    rail->setFixedWidth(260);
    auto* column = new QVBoxLayout(rail);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(follow(new RepoTabs(part, rail)));
    column->addStretch(1);
    row->addWidget(rail);
    row->addWidget(follow(new WorkbenchWelcome(part, this)), 1);
    registerOnboarding(dialogs(), part);
  }
};

// Window makes the record (WholeWindow, PartWindow), View the window shown
// over it.
template <class Window, class View>
class RepoScreensOn : public QtAppTest {
 protected:
  // A shown window over the services, with a settings service of its own.
  void open(service::Services services, bool motion = true) {
    view.reset();  // it draws the old view state
    app = Window::make(&host, config::Default(), std::move(services));
    if (!motion) FrameworkFixture::settings(*app).Motion = "off";
    view = std::make_unique<View>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    pump();
  }

  // Runs every background completion, then brings the window in line.
  void pump() {
    while (host.Drain() > 0) {
    }
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    view->sync();
  }

  template <class T>
  T* part(const char* name) {
    // No Q_OBJECT: found by name, then cast.
    return dynamic_cast<T*>(view->template findChild<QWidget*>(name));
  }
  RepoTabs* strip() { return part<RepoTabs>("repoTabs"); }
  WorkbenchWelcome* welcome() { return part<WorkbenchWelcome>("workbenchWelcome"); }

  static service::Services withProjects() {
    service::Services s;
    s.Projects = std::make_shared<FakeProjects>();
    return s;
  }

  static void click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
  }

  // Sends a mouse event with the left button to w at local y.
  static void mouse(QWidget* w, QEvent::Type type, int y) {
    const QPointF local(w->width() / 2.0, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
  }

 public:
  FakeHost host;
  std::unique_ptr<typename Window::Record> app;
  std::unique_ptr<View> view;
};

}  // namespace larkspire::views

#pragma once

// A shown main window on the workbench over a real temporary repository and
// the real Git service, offscreen, for the widget tests that drive a whole
// road (open, select, stage, commit).

#include <QApplication>
#include <QTest>
#include <memory>

#include "service/git.h"
#include "testing/temp_repo.h"
#include "views/framework/test_fakes.h"
#include "views/kit/qt_app_fixture.h"
#include "views/window/window_view.h"
#include "views/workbench/widgets/workbench_main.h"

namespace larkspire::views {

class RepoWindowTest : public QtAppTest {
 protected:
  // Shows the window on the workbench and opens repo (or the folder at path)
  // in it.
  void openRepoWindow(const std::string& path = {}) {
    ASSERT_NO_FATAL_FAILURE(showWindow());
    app->openRepo(path.empty() ? repo.Root() : path);
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  // Shows the window on the workbench with no repository open.
  void showWindow() {
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    app = newTestApp(&host, config::Default(), std::move(services));
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
  }

  // Runs the finished background work and lets the widgets follow.
  void pump() {
    for (int round = 0; round < 3; ++round) {
      while (host.Drain() > 0) {
      }
      QApplication::processEvents();
      view->sync();
    }
  }

  WorkbenchMain* workbench() {
    return dynamic_cast<WorkbenchMain*>(view->findChild<QWidget*>("workbenchMain"));
  }

  testing::TempRepo repo;
  FakeHost host;
  std::unique_ptr<App> app;
  std::unique_ptr<WindowView> view;
};

}  // namespace larkspire::views

#pragma once

// Test-only: the shown window over a real repository whose origin is on
// github.com and the real forge service talking to a loopback server
// (views/pullrequests/widgets/forge_fixture.h), for the pull request dialogs
// in the whole window.

#include <QApplication>
#include <QTest>
#include <memory>
#include <vector>

#include "views/pullrequests/widgets/forge_fixture.h"
#include "views/window/repo_window_fixture.h"

namespace larkspire::views {

class ForgeWindowTest : public RepoWindowTest {
 protected:
  void openForgeWindow() {
    forgeRepo(repo);
    service::Services services;
    services.Git = service::Git::NewGit(nullptr, nullptr, {});
    services.Forge = loopbackForge(services.Git, server);
    ASSERT_NE(services.Forge, nullptr);
    app = newTestApp(&host, config::Default(), std::move(services));
    app->gitRecentLoaded = true;
    app->Navigate("/workbench");
    view = std::make_unique<WindowView>(*app);
    view->resize(1300, 900);
    view->show();
    QApplication::setActiveWindow(view.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    app->openRepo(repo.Root());
    pump();
    ASSERT_TRUE(app->repoReady());
  }

  template <class W>
  W* shown(const char* name) {
    for (W* w : view->findChildren<W*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }

  testing::HTTPServer server;
};

}  // namespace larkspire::views

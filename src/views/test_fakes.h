#pragma once

// The whole window's view state over a fake host, for the tests that need
// several features or the whole record (the App fixture). A feature's own
// tests build its part alone (views/session/part_fixture.h).

#include <gtest/gtest.h>

#include <memory>

#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"

namespace larkspire::views {

// A window's view state over a fake host and the given settings.
inline std::unique_ptr<App> newTestApp(Host* host, config::Settings s = config::Default(),
                                       service::Services services = {}) {
  services.Settings = std::make_shared<FakeSettings>(std::move(s));
  return New(host, "1.0.0", false, false, std::move(services));
}

// A window's view state with the projects rail (over a project catalogue)
// or without it, the rail collapsed or expanded.
inline std::unique_ptr<App> newRailApp(Host* host, bool projects, bool collapsed) {
  service::Services services;
  if (projects) services.Projects = std::make_shared<FakeProjects>();
  auto app = newTestApp(host, config::Default(), std::move(services));
  app->setProjRailCollapsed(collapsed);
  return app;
}

// Shows a repository at /r that is not on disk, for the tests with no Git
// service.
inline void showFakeRepo(App& app) {
  model::Repo repo;
  repo.ID = repo.Root = "/r";
  app.gitRepo = repo;
}

// The window a fixture written once for both records builds: the whole one
// (one part on the session is PartWindow, views/session/part_fixture.h).
struct WholeWindow {
  using Record = App;
  static std::unique_ptr<App> make(Host* host, config::Settings settings = config::Default(),
                                   service::Services services = {}) {
    return newTestApp(host, std::move(settings), std::move(services));
  }
};

// The whole window over a fake host and the default settings.
class AppTest : public ::testing::Test {
 protected:
  AppTest() : app_(newTestApp(&host_)) {}

  FakeHost host_;
  std::unique_ptr<App> app_;
};

}  // namespace larkspire::views

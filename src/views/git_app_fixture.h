#pragma once

// Test-only: a window's view state over the real Git service, with a
// per-test runtime folder, for tests that open real repositories.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/test_fakes.h"

namespace larkspire::views {

// Base: ::testing::Test, or the Qt application's (views/kit/qt_app_fixture.h)
// for the tests that show widgets.
template <class Base = ::testing::Test>
class GitAppOn : public Base {
 protected:
  // run: how the fake host runs background work (inline, deferred until the
  // test drains, or on threads of its own for tests that cancel it).
  explicit GitAppOn(FakeHost::Run run = FakeHost::Run::Inline)
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()), host_(run) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = newTestApp(&host_, config::Default(), services);
    // The watcher's refreshes come at times of its own; these tests drive
    // every load themselves.
    svc_.git->SetOnRepoChange({});
    host_.Drain();
  }

  // Runs the background work and what it starts until none is left.
  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  // Opens path and lets every background completion run.
  void open(const std::string& path) {
    app_->openRepo(path);
    host_.Drain();
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<App> app_;
};

using GitAppTest = GitAppOn<>;

}  // namespace larkspire::views

#pragma once

// Test-only: opening and switching over real repositories, the real Git
// service with a store for the recent list, and one store of settings that
// every start of the window shares; on the feature alone
// (RepoOpenOn<ReposWindow>) or in the whole window alike.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/path.h"
#include "service/service_fixture.h"
#include "store/db.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/framework/fake_services.h"
#include "views/framework/framework_fixture.h"
#include "views/repos/repos_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

// The repositories feature alone on the session, over the settings store
// it is given, so that a later start reads what an earlier one saved.
struct ReposWindow {
  using Record = OnePart<ReposPart>;
  static std::unique_ptr<Record> make(Host* host, service::Services services) {
    auto settings = services.Settings;
    auto record = newOnePart(host, registerRepos, settings->Snapshot(), std::move(services));
    FrameworkFixture::services(*record).Settings = std::move(settings);
    return record;
  }
};

// Window::make(host, services) starts the window.
template <class Window>
class RepoOpenOn : public ::testing::Test {
 protected:
  RepoOpenOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    db_ = store::DB::Open(base::Context::Background(), scratch_.Join("app.db")).value();
    svc_ = service::NewTestService(nullptr, db_, {});
    settings_ = std::make_shared<FakeSettings>();
    app_ = makeApp();
    host_.Drain();
  }

  // A start of the window over the services and settings of every start.
  std::unique_ptr<typename Window::Record> makeApp() {
    service::Services services;
    services.Git = svc_.git;
    services.Settings = settings_;
    return Window::make(&host_, std::move(services));
  }

  // Opens path and lets every background completion run.
  void open(const std::string& path) {
    app_->openRepo(path);
    host_.Drain();
  }

  std::string shown() const { return app_->gitRepo ? app_->gitRepo->Root : std::string(); }

  static std::string real(const std::string& path) { return base::EvalSymlinks(path).value(); }

  static bool has(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  std::shared_ptr<store::DB> db_;
  service::TestService svc_;
  std::shared_ptr<FakeSettings> settings_;
  FakeHost host_;
  std::unique_ptr<typename Window::Record> app_;
};

}  // namespace larkspire::views

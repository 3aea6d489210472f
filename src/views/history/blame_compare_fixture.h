#pragma once

// Test-only: the history over the real Git service whose host can hold back
// the completion of a chosen task, so that a test lets an older load finish
// after a newer one, as a slow read does; on the feature alone
// (BlameCompareTest) or in the whole window (BlameCompareOn<WholeWindow>).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/strings.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_host.h"
#include "views/history/history_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

class HoldingHost : public FakeHost {
 public:
  // The next task of this name finishes only when release() runs it.
  std::string holdNext;

  CancelFunc Background(std::string name, WorkFunc work, DoneFunc done) override {
    if (!holdNext.empty() && name == holdNext) {
      holdNext.clear();
      auto wrapped = [this, done = std::move(done)](const base::Err& err) {
        held_.push_back([done, err] { done(err); });
      };
      return FakeHost::Background(std::move(name), std::move(work), std::move(wrapped));
    }
    return FakeHost::Background(std::move(name), std::move(work), std::move(done));
  }

  // Runs the held completions, oldest first, as the real host would.
  void release() {
    auto held = std::move(held_);
    held_.clear();
    for (auto& fn : held) {
      fn();
      Refresh();
    }
  }

 private:
  std::vector<std::function<void()>> held_;
};

template <class Window>
class BlameCompareOn : public ::testing::Test {
 protected:
  BlameCompareOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    service::Services services;
    services.Git = svc_.git;
    app_ = Window::make(&host_, config::Default(), services);
    svc_.git->SetOnRepoChange({});
    host_.Drain();
    identity(repo_);
  }

  static void identity(const testing::TempRepo& repo) {
    repo.Git({"config", "user.name", "Tester"});
    repo.Git({"config", "user.email", "tester@example.com"});
  }

  void open(const std::string& path) {
    ASSERT_TRUE(openIn(*app_, path)) << path;
    drain();
  }

  void drain() {
    while (host_.Drain() > 0) {
    }
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  HoldingHost host_;
  std::unique_ptr<typename Window::Record> app_;
  testing::TempRepo repo_;
};

using BlameCompareTest = BlameCompareOn<PartWindow<HistoryPart, registerHistory>>;

}  // namespace larkspire::views

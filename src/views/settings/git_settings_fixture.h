#pragma once

// Test-only: the Git tab over two real repositories with authors of their
// own, the real Git service and a real settings store, on the feature alone
// (SettingsAlone) or the whole window alike.

#include <memory>
#include <string>
#include <vector>

#include "config/store.h"
#include "testing/temp_repo.h"
#include "views/settings/settings_fixture.h"

namespace larkspire::views {

template <class Window>
class GitSettingsOn : public Window::GitTest {
 protected:
  GitSettingsOn() {
    repo_.CommitFile("a.txt", "a\n", "base");
    other_.CommitFile("b.txt", "b\n", "base");
    // The first two commits of each repository name a different author.
    repo_.Git({"config", "user.name", "Ada Repo"});
    repo_.Git({"config", "user.email", "ada@repo.example"});
    other_.Git({"config", "user.name", "Bea Other"});
    other_.Git({"config", "user.email", "bea@other.example"});
    store_ = config::Store::Open(this->scratch_.Join("settings.json")).Store;
    remake();
  }

  // A fresh window over the store and the Git service; a window that
  // watches other screens' commands records them into ran_.
  void remake() {
    service::Services services;
    services.Git = this->svc_.git;
    services.Settings = std::make_shared<StoreSettings>(store_);
    this->app_ = Window::make(&this->host_, services);
    if constexpr (requires { Window::watch(*this->app_, ran_); }) Window::watch(*this->app_, ran_);
    this->host_.Drain();
  }

  testing::TempRepo repo_;
  testing::TempRepo other_;
  std::shared_ptr<config::Store> store_;
  std::vector<std::string> ran_;  // the watched commands that ran
};

}  // namespace larkspire::views

// In the whole window, the repositories follow the Git executable setting:
// opened under a Git that reads every folder as no repository, they come
// back as repositories once the setting names a working Git, in the window
// that saved it and in another one, shown or remembered.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/path.h"
#include "config/store.h"
#include "service/service_fixture.h"
#include "testing/fake_exec.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/app.h"
#include "views/settings/settings_fixture.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

// One window: its own Git service and host over the settings every window
// shares.
struct Window {
  service::TestService svc;
  FakeHost host;
  std::unique_ptr<App> app;

  void open(const std::string& path) {
    app->openRepo(path);
    while (host.Drain() > 0) {
    }
  }
  // The shown repository, when it is one (a plain folder has no Git folder).
  bool showsRepository(const std::string& root) const {
    return app->repoReady() && app->gitRepo->Root == root && !app->gitRepo->GitDir.empty();
  }
};

class GitSettingTest : public ::testing::Test {
 protected:
  GitSettingTest() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    a_.CommitFile("a.txt", "a\n", "base");
    b_.CommitFile("b.txt", "b\n", "base");
    // Answers its version as a git does, and calls every folder no
    // repository.
    const std::string broken = testing::FakeExecutable(
        scratch_.Path(), "git",
        "if [ \"$1\" = --version ]; then echo 'git version 2.39.5'; exit 0; fi\n"
        "echo 'fatal: not a git repository (or any of the parent directories): .git' >&2\n"
        "exit 128");
    store_ = config::Store::Open(scratch_.Join("settings.json")).Store;
    store_->Update([&](config::Settings& s) {
      s.Git.Binary = broken;
      return base::Err();
    });
  }

  std::unique_ptr<Window> newWindow() {
    auto w = std::make_unique<Window>();
    w->svc = service::NewTestService(store_, nullptr, {});
    w->svc.git->SetOnRepoChange({});
    service::Services services;
    services.Git = w->svc.git;
    services.Settings = std::make_shared<StoreSettings>(store_);
    w->app = New(&w->host, "1.0.0", false, false, services);
    w->host.Drain();
    return w;
  }

  static std::string real(const std::string& path) { return base::EvalSymlinks(path).value(); }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo a_;
  testing::TempRepo b_;
  std::shared_ptr<config::Store> store_;
};

TEST_F(GitSettingTest, RepositoriesOpenedUnderABrokenGitComeBackOnceItIsFixed) {
  auto saving = newWindow();
  auto other = newWindow();
  saving->open(a_.Root());
  saving->open(b_.Root());
  other->open(a_.Root());
  ASSERT_TRUE(saving->app->repoReady());
  ASSERT_FALSE(saving->showsRepository(real(b_.Root()))) << "the broken Git saw a plain folder";
  ASSERT_FALSE(other->showsRepository(real(a_.Root())));

  // The Git tab saves an empty path: detect it automatically.
  saving->app->gitBinary = "";
  saving->app->saveGitSettings();
  while (saving->host.Drain() > 0) {
  }
  EXPECT_TRUE(saving->showsRepository(real(b_.Root())));
  EXPECT_EQ(saving->app->errorMsg(), "");
  // The repository it remembers opens again when shown.
  saving->open(a_.Root());
  EXPECT_TRUE(saving->showsRepository(real(a_.Root())));

  // Another window takes the stored settings as the shell hands them on.
  other->app->applySettingsState(store_->Snapshot());
  while (other->host.Drain() > 0) {
  }
  EXPECT_TRUE(other->showsRepository(real(a_.Root())));
}

}  // namespace
}  // namespace larkspire::views

#pragma once

// Test-only: quick open over a file service whose list the test sets, and
// over real repositories under the window's file service; on the feature
// alone (PartWindow) or in the whole window (WholeWindow) alike.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "logging/slog.h"
#include "service/files/files.h"
#include "service/service_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"
#include "views/framework/fake_files.h"
#include "views/framework/fake_host.h"
#include "views/quickopen/quickopen_part.h"
#include "views/session/part_fixture.h"

namespace larkspire::views {

// A file service whose quick-open list the test sets; with block it waits
// for its context to end and reports the cancel.
class ListedFiles : public FakeFiles {
 public:
  ListedFiles() : FakeFiles("/") {}
  base::Result<std::shared_ptr<const std::vector<std::string>>> QuickFiles(
      const base::Context& ctx, std::string_view) override {
    ++calls;
    if (block) {
      ctx.Wait();
      return std::unexpected(apperr::New(apperr::codes::Cancelled, "files.quick", "cancelled"));
    }
    if (err) return std::unexpected(err);
    return list;
  }
  std::shared_ptr<const std::vector<std::string>> list =
      std::make_shared<const std::vector<std::string>>();
  base::Err err;
  bool block = false;
  std::atomic<int> calls{0};
};

// A window showing the repository "/r" over ListedFiles.
template <class Window>
struct QuickOpenOn {
  explicit QuickOpenOn(FakeHost::Run run = FakeHost::Run::Inline) : host(run) {
    service::Services s;
    s.Files = files;
    app = Window::make(&host, config::Default(), s);
    model::Repo r;
    r.ID = r.Root = r.GitRoot = "/r";
    app->gitRepo = r;
  }
  void setFiles(std::vector<std::string> paths) {
    files->list = std::make_shared<const std::vector<std::string>>(std::move(paths));
  }
  std::vector<std::string> rowPaths() {
    std::vector<std::string> out;
    for (const quickRow& r : app->quickOpenRows()) out.push_back(r.Path);
    return out;
  }
  std::shared_ptr<ListedFiles> files = std::make_shared<ListedFiles>();
  FakeHost host;
  std::unique_ptr<typename Window::Record> app;
};

// A window over the real Git and file services, with a per-test runtime
// folder, and a repository with tracked, untracked and ignored files.
template <class Window>
class QuickOpenRepoOn : public ::testing::Test {
 protected:
  QuickOpenRepoOn() : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()) {
    svc_ = service::NewTestService(nullptr, nullptr, {});
    repo_.Write(".gitignore", "*.log\n");
    repo_.Write("src/util.ts", "export {}\n");
    repo_.Write("sub/inner.txt", "inner\n");
    repo_.CommitFile("README.md", "# Top\n", "base");
    repo_.Write("notes/new.md", "untracked\n");
    repo_.Write("build.log", "ignored\n");
    service::Services services;
    services.Git = svc_.git;
    services.Files = std::make_shared<service::Files>(svc_.parts.Repos, logging::SLogger());
    app_ = Window::make(&host_, config::Default(), services);
    // The watcher's refreshes come at times of its own; these tests drive
    // every load themselves.
    svc_.git->SetOnRepoChange({});
    host_.Drain();
  }

  // Shows the repository at path and lets every background completion run.
  void open(const std::string& path) {
    ASSERT_TRUE(openIn(*app_, path)) << path;
    host_.Drain();
  }

  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (const quickRow& r : app_->quickOpenRows()) out.push_back(r.Path);
    return out;
  }

  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  service::TestService svc_;
  FakeHost host_;
  std::unique_ptr<typename Window::Record> app_;
  testing::TempRepo repo_;
};

}  // namespace larkspire::views

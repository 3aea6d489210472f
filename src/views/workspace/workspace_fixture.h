#pragma once

// Test-only: the workspace page over a small workspace service that answers
// fixed records, on a fake clock; for the feature alone
// (WorkspaceOn<PartWindow<...>>) or the whole window (WorkspaceOn<WholeWindow>)
// alike.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "apperr/error.h"
#include "base/context.h"
#include "base/error.h"
#include "base/time.h"
#include "config/settings.h"
#include "model/workspace.h"
#include "service/api/workspace_api.h"
#include "views/framework/fake_host.h"

namespace larkspire::views {

// Answers fixed records and records each call. With block set, a call waits
// until its context ends and then fails as cancelled.
class FakeWorkspace : public service::WorkspaceAPI {
 public:
  std::vector<model::WorkspaceRepo> rows;
  base::Err overviewErr;
  std::function<model::WorkspaceActivity(std::string_view)> activity;
  model::WorkspaceCodeSearch code;
  model::BulkSyncOutcome bulk;
  bool block = false;

  struct Call {
    std::string op;
    std::vector<std::string> paths;
    std::string query;
    int64_t limit = 0;
  };
  std::vector<Call> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

  base::Result<std::vector<model::WorkspaceRepo>> WorkspaceOverview(
      const base::Context& ctx, const std::vector<std::string>& paths, int64_t limit) override {
    record({"overview", paths, "", limit});
    if (base::Err err = wait(ctx)) return std::unexpected(err);
    if (overviewErr) return std::unexpected(overviewErr);
    return rows;
  }
  base::Result<model::WorkspaceActivity> WorkspaceActivity(const base::Context& ctx,
                                                           const std::vector<std::string>& paths,
                                                           std::string_view query,
                                                           int64_t limit) override {
    record({"activity", paths, std::string(query), limit});
    if (base::Err err = wait(ctx)) return std::unexpected(err);
    return activity ? activity(query) : model::WorkspaceActivity{};
  }
  base::Result<model::WorkspaceCodeSearch> WorkspaceCodeSearch(
      const base::Context& ctx, const std::vector<std::string>& paths, std::string_view query,
      const model::WorkspaceCodeSearchOptions& opts) override {
    record({"code", paths, std::string(query) + "|" + opts.PathFilter, opts.Regex});
    if (base::Err err = wait(ctx)) return std::unexpected(err);
    return code;
  }
  model::BulkSyncOutcome BulkSync(const base::Context& ctx, const std::vector<std::string>& paths,
                                  std::string_view op) override {
    record({"bulk", paths, std::string(op), 0});
    if (base::Err err = wait(ctx)) return {bulk.Report, err};
    return bulk;
  }

 private:
  base::Err wait(const base::Context& ctx) {
    if (!block) return nullptr;
    ctx.Wait();
    return apperr::New(apperr::codes::Cancelled, "git.workspace", "cancelled");
  }
  void record(Call c) {
    std::lock_guard lock(mu_);
    calls_.push_back(std::move(c));
  }
  std::mutex mu_;
  std::vector<Call> calls_;
};

inline model::WorkspaceRepo repo(std::string path, std::string branch = "main", int64_t at = 0) {
  model::WorkspaceRepo r;
  r.Path = std::move(path);
  r.Name = r.Path.substr(r.Path.rfind('/') + 1);
  r.AvatarSeed = r.Name;
  r.Branch = std::move(branch);
  if (at) r.LastAt = base::Time::FromUnix(at, 0);
  return r;
}

inline std::vector<std::string> paths(const std::vector<model::WorkspaceRepo>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.Path);
  return out;
}

// The page's record over the fake service and a fake clock; Window builds
// the record (PartWindow for the feature alone, WholeWindow for the whole one).
template <class Window>
struct WorkspaceOn {
  explicit WorkspaceOn(FakeHost::Run run = FakeHost::Run::Inline) : host(run) {
    service::Services s;
    s.Workspace = ws;
    app = Window::make(&host, config::Default(), s);
    app->workspaceNow = [this] { return now; };
  }
  FakeHost host;
  std::shared_ptr<FakeWorkspace> ws = std::make_shared<FakeWorkspace>();
  std::unique_ptr<typename Window::Record> app;
  base::Time now = base::Time::FromUnix(1'700'000'000, 0);
};

}  // namespace larkspire::views

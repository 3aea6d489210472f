#pragma once

// Test-only: a Git service built over parts the test keeps, so that a test
// can look inside (the registry, the snapshot store, the batch journal, the
// push approvals) while it drives the service as the screens do.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logging/slog.h"
#include "model/staging.h"
#include "service/core/recent.h"
#include "service/core/registry.h"
#include "service/git.h"
#include "service/pushsafety/push_safety.h"
#include "service/recovery/batch_journal.h"
#include "service/recovery/snapshot_store.h"
#include "testing/matchers.h"
#include "testing/scoped_env.h"
#include "testing/temp_repo.h"

namespace larkspire::service {

struct TestService {
  GitParts parts;
  std::shared_ptr<Git> git;

  Registry& repos() const { return *parts.Repos; }
  RecentRepos& recent() const { return *parts.Recent; }
  SnapshotStore& snapshots() const { return *parts.Snapshots; }
  BatchJournalStore& journal() const { return *parts.Journal; }
  PushApprovals& approvals() const { return *parts.Approvals; }
};

// budget: what the snapshot housekeeping keeps (the program's limits unless
// a test needs small ones).
inline TestService NewTestService(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db,
                                  logging::SLogger logger, Limits limits = {},
                                  snapshotBudget budget = {}) {
  TestService svc;
  svc.parts = DefaultGitParts(cfg, db, logger);
  svc.parts.Limits = limits;
  const auto folder = svc.parts.Snapshots;
  svc.parts.Snapshots = std::make_shared<SnapshotStore>(
      folder->snapshotDir(), folder->snapshotDirIsFallback(), logger, budget);
  svc.git = Git::NewGit(std::move(cfg), std::move(db), std::move(logger), svc.parts);
  return svc;
}

// A service with its snapshot folder in a private scratch folder, and one
// repository to open.
class ServiceRepoFixture : public ::testing::Test {
 protected:
  ServiceRepoFixture()
      : runtime_("XDG_RUNTIME_DIR", scratch_.Path().c_str()),
        svc_(NewTestService(nullptr, nullptr, {})),
        git_(svc_.git) {}

  void open() {
    ASSERT_OK_AND_ASSIGN(auto r, git_->Open(ctx_, repo_.Root()));
    id_ = r.ID;
  }

  // How many Git commands the open repository has run so far.
  size_t commandsRun() { return git_->Output(ctx_, id_, 0)->size(); }

  // Stages (or unstages) a whole file (hunk < 0), a hunk or lines of it in
  // the open repository, as the screens ask.
  base::Err stage(const std::string& path, int64_t hunk, std::vector<int64_t> lines = {},
                  bool unstage = false, std::string expected = "") {
    model::StageRequest req;
    req.RepoID = id_;
    req.Path = path;
    req.Hunk = hunk;
    req.Lines = std::move(lines);
    req.Unstage = unstage;
    req.Expected = std::move(expected);
    return git_->Stage(ctx_, req);
  }

  // The staged bytes of path, byte for byte, or absent.
  std::string indexed(const std::string& path, const std::string& absent) const {
    auto r = testing::RunGit(repo_.Root(), {"cat-file", "blob", ":0:" + path});
    return r.ExitStatus == 0 ? r.Stdout : absent;
  }

  base::Context ctx_ = base::Context::Background();
  testing::TempDir scratch_;
  testing::ScopedEnv runtime_;
  testing::TempRepo repo_;
  TestService svc_;
  std::shared_ptr<Git> git_;
  std::string id_;
};

}  // namespace larkspire::service

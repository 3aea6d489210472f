#pragma once

// Test-only: a Git service built over parts the test keeps, so that a test
// can look inside (the registry, the snapshot store, the batch journal, the
// push approvals) while it drives the service as the screens do.

#include <memory>

#include "logging/slog.h"
#include "service/core/recent.h"
#include "service/core/registry.h"
#include "service/git.h"
#include "service/pushsafety/push_safety.h"
#include "service/recovery/batch_journal.h"
#include "service/recovery/snapshot_store.h"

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

inline TestService NewTestService(std::shared_ptr<config::Store> cfg, std::shared_ptr<store::DB> db,
                                  logging::SLogger logger, Limits limits = {}) {
  TestService svc;
  svc.parts = DefaultGitParts(cfg, db, logger);
  svc.parts.Limits = limits;
  svc.git = Git::NewGit(std::move(cfg), std::move(db), std::move(logger), svc.parts);
  return svc;
}

}  // namespace larkspire::service

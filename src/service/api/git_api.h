#pragma once

// What screens and the automation server ask of one window's repository
// service: every role below, from opening repositories to resolving
// conflicts. A screen that needs one area takes that role (StagingAPI&,
// HistoryAPI&, …); the service and its callers that need the whole hold
// GitAPI. Every operation that runs Git takes the caller's context first; a
// repository is named by its id, the path it was opened under.

#include "service/api/bisect_api.h"
#include "service/api/blame_api.h"
#include "service/api/branches_api.h"
#include "service/api/bundles_api.h"
#include "service/api/commit_api.h"
#include "service/api/config_api.h"
#include "service/api/conflict_memory_api.h"
#include "service/api/conflicts_api.h"
#include "service/api/diff_api.h"
#include "service/api/discards_api.h"
#include "service/api/history_api.h"
#include "service/api/hooks_api.h"
#include "service/api/interactive_rebase_api.h"
#include "service/api/lfs_api.h"
#include "service/api/maintenance_api.h"
#include "service/api/merges_api.h"
#include "service/api/patches_api.h"
#include "service/api/recovery_api.h"
#include "service/api/remotes_api.h"
#include "service/api/repositories_api.h"
#include "service/api/resets_api.h"
#include "service/api/rewrites_api.h"
#include "service/api/staging_api.h"
#include "service/api/stashes_api.h"
#include "service/api/status_api.h"
#include "service/api/submodules_api.h"
#include "service/api/sync_api.h"
#include "service/api/tags_api.h"
#include "service/api/worktrees_api.h"

namespace larkspire::service {

// The roles share no base and no operation name, so plain inheritance gives
// each operation one unambiguous home.
class GitAPI : public RepositoriesAPI,
               public StatusAPI,
               public DiffAPI,
               public StagingAPI,
               public CommitAPI,
               public SyncAPI,
               public BranchesAPI,
               public MergesAPI,
               public HistoryAPI,
               public BlameAPI,
               public StashesAPI,
               public DiscardsAPI,
               public RecoveryAPI,
               public ResetsAPI,
               public BisectAPI,
               public InteractiveRebaseAPI,
               public RewritesAPI,
               public ConflictsAPI,
               public ConflictMemoryAPI,
               public RemotesAPI,
               public TagsAPI,
               public ConfigAPI,
               public LFSAPI,
               public MaintenanceAPI,
               public HooksAPI,
               public PatchesAPI,
               public BundlesAPI,
               public WorktreesAPI,
               public SubmodulesAPI {
 public:
  ~GitAPI() override = default;
};

}  // namespace larkspire::service

#pragma once

// The services a window's screens reach, one interface each. Git, Workspace
// (the same Git service, through its operations over many repositories),
// Files, AI and Forge belong to the window; the others are shared by all
// windows. Any of them may be empty (a window without a catalogue, a test
// with only what it needs): screens test for the one they use.
//
// Screens take the roles of the Git service they call (Staging(),
// Stashes(), …), never Git itself: what a screen reaches stays visible, and
// a test can hand it a small fake of that one role (SetRole). Git stays for
// the session, the automation server and tests, which need the whole.

#include <map>
#include <memory>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

#include "service/api/ai_api.h"
#include "service/api/diagnostics_api.h"
#include "service/api/editors_api.h"
#include "service/api/files_api.h"
#include "service/api/forge_api.h"
#include "service/api/git_api.h"
#include "service/api/mcp_api.h"
#include "service/api/notes_api.h"
#include "service/api/projects_api.h"
#include "service/api/settings_api.h"
#include "service/api/updates_api.h"
#include "service/api/workspace_api.h"

namespace larkspire::service {

struct Services {
  std::shared_ptr<SettingsAPI> Settings;
  std::shared_ptr<NotesAPI> Notes;
  // The whole Git service; screens take one of its roles below instead.
  std::shared_ptr<GitAPI> Git;
  std::shared_ptr<FilesAPI> Files;
  std::shared_ptr<EditorsAPI> Editors;
  std::shared_ptr<ProjectsAPI> Projects;
  std::shared_ptr<WorkspaceAPI> Workspace;
  std::shared_ptr<AIAPI> AI;
  std::shared_ptr<ForgeAPI> Forge;
  std::shared_ptr<MCPAPI> MCP;
  std::shared_ptr<DiagnosticsAPI> Diagnostics;
  std::shared_ptr<UpdatesAPI> Updates;

  // The roles of Git: each shares the service's lifetime and is empty when
  // Git is, unless SetRole gave that role on its own.
  std::shared_ptr<RepositoriesAPI> Repositories() const { return role<RepositoriesAPI>(); }
  std::shared_ptr<StatusAPI> Status() const { return role<StatusAPI>(); }
  std::shared_ptr<DiffAPI> Diff() const { return role<DiffAPI>(); }
  std::shared_ptr<StagingAPI> Staging() const { return role<StagingAPI>(); }
  std::shared_ptr<CommitAPI> Commit() const { return role<CommitAPI>(); }
  std::shared_ptr<SyncAPI> Sync() const { return role<SyncAPI>(); }
  std::shared_ptr<BranchesAPI> Branches() const { return role<BranchesAPI>(); }
  std::shared_ptr<MergesAPI> Merges() const { return role<MergesAPI>(); }
  std::shared_ptr<HistoryAPI> History() const { return role<HistoryAPI>(); }
  std::shared_ptr<BlameAPI> Blame() const { return role<BlameAPI>(); }
  std::shared_ptr<StashesAPI> Stashes() const { return role<StashesAPI>(); }
  std::shared_ptr<DiscardsAPI> Discards() const { return role<DiscardsAPI>(); }
  std::shared_ptr<RecoveryAPI> Recovery() const { return role<RecoveryAPI>(); }
  std::shared_ptr<ResetsAPI> Resets() const { return role<ResetsAPI>(); }
  std::shared_ptr<BisectAPI> Bisect() const { return role<BisectAPI>(); }
  std::shared_ptr<InteractiveRebaseAPI> InteractiveRebase() const {
    return role<InteractiveRebaseAPI>();
  }
  std::shared_ptr<RewritesAPI> Rewrites() const { return role<RewritesAPI>(); }
  std::shared_ptr<ConflictsAPI> Conflicts() const { return role<ConflictsAPI>(); }
  std::shared_ptr<ConflictMemoryAPI> ConflictMemory() const { return role<ConflictMemoryAPI>(); }
  std::shared_ptr<RemotesAPI> Remotes() const { return role<RemotesAPI>(); }
  std::shared_ptr<TagsAPI> Tags() const { return role<TagsAPI>(); }
  std::shared_ptr<ConfigAPI> Config() const { return role<ConfigAPI>(); }
  std::shared_ptr<LFSAPI> LFS() const { return role<LFSAPI>(); }
  std::shared_ptr<MaintenanceAPI> Maintenance() const { return role<MaintenanceAPI>(); }
  std::shared_ptr<HooksAPI> Hooks() const { return role<HooksAPI>(); }
  std::shared_ptr<PatchesAPI> Patches() const { return role<PatchesAPI>(); }
  std::shared_ptr<BundlesAPI> Bundles() const { return role<BundlesAPI>(); }
  std::shared_ptr<WorktreesAPI> Worktrees() const { return role<WorktreesAPI>(); }
  std::shared_ptr<SubmodulesAPI> Submodules() const { return role<SubmodulesAPI>(); }

  // Gives one role apart from Git, which its accessor then answers: a
  // test's fake of the one role a screen uses, with no repository behind.
  // The role is named, never deduced: SetRole<StashesAPI>(fake).
  template <typename Role>
  void SetRole(std::shared_ptr<std::type_identity_t<Role>> r) {
    roles_[std::type_index(typeid(Role))] = std::move(r);
  }

 private:
  template <typename Role>
  std::shared_ptr<Role> role() const {
    if (!roles_.empty()) {
      auto it = roles_.find(std::type_index(typeid(Role)));
      if (it != roles_.end()) return std::static_pointer_cast<Role>(it->second);
    }
    return std::shared_ptr<Role>(Git, Git.get());
  }

  std::map<std::type_index, std::shared_ptr<void>> roles_;
};

}  // namespace larkspire::service

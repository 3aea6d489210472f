#pragma once

// The view state of one main window: one part per feature, each declaring
// its fields and its operations (see docs/ui.md). Plain C++ without Qt: the
// widgets of a window (WindowView) are built once and synced from this
// record, and tests drive it with a fake Host. Main thread only, apart from
// the atomic counters.

#include <memory>
#include <string>

#include "views/ai/ai_part.h"
#include "views/batch/batch_part.h"
#include "views/bisectrun/bisectrun_part.h"
#include "views/branches/branches_part.h"
#include "views/branchreview/branchreview_part.h"
#include "views/bundles/bundles_part.h"
#include "views/chrome/chrome_part.h"
#include "views/clone/clone_part.h"
#include "views/conflictai/conflictai_part.h"
#include "views/conflicts/conflicts_part.h"
#include "views/editors/editors_part.h"
#include "views/files/files_part.h"
#include "views/framework/framework_part.h"
#include "views/gitconfig/gitconfig_part.h"
#include "views/health/health_part.h"
#include "views/history/history_part.h"
#include "views/hooks/hooks_part.h"
#include "views/lfs/lfs_part.h"
#include "views/logs/logs_part.h"
#include "views/operations/operations_part.h"
#include "views/palette/palette_part.h"
#include "views/patches/patches_part.h"
#include "views/projects/projects_part.h"
#include "views/pullrequests/pullrequests_part.h"
#include "views/push/push_part.h"
#include "views/quickopen/quickopen_part.h"
#include "views/recovery/recovery_part.h"
#include "views/remotes/remotes_part.h"
#include "views/repos/repos_part.h"
#include "views/rerere/rerere_part.h"
#include "views/review/review_part.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"
#include "views/split/split_part.h"
#include "views/stashes/stashes_part.h"
#include "views/submodules/submodules_part.h"
#include "views/sync/sync_part.h"
#include "views/tags/tags_part.h"
#include "views/threeway/threeway_part.h"
#include "views/workbench/workbench_part.h"
#include "views/workspace/workspace_part.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {

struct App : SessionPart,
             WorkbenchPart,
             HistoryPart,
             ReposPart,
             ChromePart,
             SettingsPart,
             LogsPart,
             RecoveryPart,
             BatchPart,
             BranchesPart,
             StashesPart,
             PushPart,
             SyncPart,
             OperationsPart,
             PalettePart,
             ProjectsPart,
             ConflictsPart,
             RererePart,
             RewritesPart,
             SplitPart,
             ThreeWayPart,
             ClonePart,
             RemotesPart,
             PatchesPart,
             BundlesPart,
             TagsPart,
             WorktreesPart,
             SubmodulesPart,
             HooksPart,
             LFSPart,
             GitConfigPart,
             HealthPart,
             BisectRunPart,
             WorkspacePart,
             QuickOpenPart,
             EditorsPart,
             FilesPart,
             PullRequestsPart,
             AIPart,
             BranchReviewPart,
             ConflictAIPart,
             ReviewPart {
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;
};

// The projects rail's width: 0 without a projects service, 52 collapsed,
// 220 expanded.
float repoRailWidth(const App& app);
// The room a window this wide leaves the workbench beside the rails it
// places: the projects rail, and the AI rail when it is drawn inline.
workbenchRoom workbenchRoomIn(const App& app, float windowWidth);

// Binds the list states whose owners do not bind them when they register
// (the notes and the log files) to their rows, selection and identity and
// label callbacks.
void bindLists(App& app);

// Builds the view state of one window; main thread, before its first frame.
std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services);

}  // namespace larkspire::views

#include "views/app.h"

#include <algorithm>
#include <cmath>

#include "views/framework/lists.h"
#include "views/settings_copies.h"

namespace larkspire::views {

// Each feature part reaches the framework and the shown repository through
// session(); only the whole record knows where the session lies beside it,
// so it links every part to it as it is made.
App::App() {
#define LARKSPIRE_PART_SESSION(Part) static_cast<Part&>(*this).linkSession(*this);
  LARKSPIRE_PART_SESSION(AIPart)
  LARKSPIRE_PART_SESSION(BatchPart)
  LARKSPIRE_PART_SESSION(BisectRunPart)
  LARKSPIRE_PART_SESSION(BranchesPart)
  LARKSPIRE_PART_SESSION(BranchReviewPart)
  LARKSPIRE_PART_SESSION(BundlesPart)
  LARKSPIRE_PART_SESSION(ChromePart)
  LARKSPIRE_PART_SESSION(ClonePart)
  LARKSPIRE_PART_SESSION(ConflictAIPart)
  LARKSPIRE_PART_SESSION(ConflictsPart)
  LARKSPIRE_PART_SESSION(EditorsPart)
  LARKSPIRE_PART_SESSION(FilesPart)
  LARKSPIRE_PART_SESSION(GitConfigPart)
  LARKSPIRE_PART_SESSION(HealthPart)
  LARKSPIRE_PART_SESSION(HistoryPart)
  LARKSPIRE_PART_SESSION(HooksPart)
  LARKSPIRE_PART_SESSION(LFSPart)
  LARKSPIRE_PART_SESSION(LogsPart)
  LARKSPIRE_PART_SESSION(OperationsPart)
  LARKSPIRE_PART_SESSION(PalettePart)
  LARKSPIRE_PART_SESSION(PatchesPart)
  LARKSPIRE_PART_SESSION(ProjectsPart)
  LARKSPIRE_PART_SESSION(PullRequestsPart)
  LARKSPIRE_PART_SESSION(PushPart)
  LARKSPIRE_PART_SESSION(QuickOpenPart)
  LARKSPIRE_PART_SESSION(RecoveryPart)
  LARKSPIRE_PART_SESSION(RemotesPart)
  LARKSPIRE_PART_SESSION(ReposPart)
  LARKSPIRE_PART_SESSION(RererePart)
  LARKSPIRE_PART_SESSION(ReviewPart)
  LARKSPIRE_PART_SESSION(RewritesPart)
  LARKSPIRE_PART_SESSION(SettingsPart)
  LARKSPIRE_PART_SESSION(SplitPart)
  LARKSPIRE_PART_SESSION(StashesPart)
  LARKSPIRE_PART_SESSION(SubmodulesPart)
  LARKSPIRE_PART_SESSION(SyncPart)
  LARKSPIRE_PART_SESSION(TagsPart)
  LARKSPIRE_PART_SESSION(ThreeWayPart)
  LARKSPIRE_PART_SESSION(WorkbenchPart)
  LARKSPIRE_PART_SESSION(WorkspacePart)
  LARKSPIRE_PART_SESSION(WorktreesPart)
#undef LARKSPIRE_PART_SESSION
}

App::~App() {
  // Work posted from other threads finds the window gone before its parts go.
  alive.reset();
  // The hook must not post into a window that is gone.
  if (auto repositories = services.Repositories()) repositories->SetOnRepoChange({});
}

float repoTabsHeightFromSettings(const config::Settings& s) {
  float h = s.Git.RepoTabsHeight;
  if (!(h > 0)) return 112;
  return std::clamp(h, 40.0f, 302.0f);
}

float repoRailWidth(const App& app) {
  // Without the project catalogue the rail holds only the repository tabs,
  // shown while there are two or more to choose from and close.
  if (!app.services.Projects) return app.openRepoTabs.size() > 1 ? 220 : 0;
  return app.projRailCollapsed ? 52 : 220;
}

workbenchRoom workbenchRoomIn(const App& app, float windowWidth) {
  return {windowWidth - repoRailWidth(app), aiRailPlace(app, windowWidth) == AIRailPlace::Inline};
}

namespace {

void registerRepoChangeHook(App& app) {
  auto repositories = app.services.Repositories();
  if (!repositories) return;
  Host* host = app.host;
  std::weak_ptr<bool> alive = app.alive;
  App* self = &app;
  // Runs on the watcher's thread: touches nothing but the host's OnMain.
  repositories->SetOnRepoChange(
      [host, alive, self](const std::string& id, const model::RepoChange& change) {
        if (!host) return;
        host->OnMain([alive, self, id, change] {
          if (alive.lock()) self->repoChanged(id, change);
        });
      });
}

}  // namespace

std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services) {
  auto app = std::make_unique<App>();
  // 1. services and the settings snapshot
  app->services = std::move(services);
  config::Settings snap =
      app->services.Settings ? app->services.Settings->Snapshot() : config::Default();
  // 2. the router
  app->router.Replace("/workbench");
  // 3. pane sizes and open tabs from the snapshot
  float queueWidth = queueWidthFromSettings(snap);
  app->openRepoTabs = snap.Git.OpenRepos;
  app->repoTabsHeight = repoTabsHeightFromSettings(snap);
  // 4. the record's wiring
  app->host = host;
  app->meta = Meta{std::move(version), crash, skipAutoOpenRecent};
  app->logsWidth = 240;
  app->workbenchWidth = queueWidth;
  app->workbenchTab = 1;  // a repository opens on Changes
  app->settings = snap;
  // Each built feature registers its commands, confirmations and dialogs.
  registerFramework(*app);
  registerSession(*app);
  registerRepos(*app);
  registerWorkbench(*app);
  registerHistory(*app);
  registerSettings(*app);
  registerChrome(*app);
  registerRecovery(*app);
  registerBatch(*app);
  registerBranches(*app);
  registerStashes(*app);
  registerPush(*app);
  registerSync(*app);
  registerOperations(*app);
  registerPalette(*app);
  registerProjects(*app);
  registerConflicts(*app);
  registerRerere(*app);
  registerRewrites(*app);
  registerThreeWay(*app);
  registerClone(*app);
  registerRemotes(*app);
  registerPatches(*app);
  registerBundles(*app);
  registerTags(*app);
  registerWorktrees(*app);
  registerSubmodules(*app);
  registerHooks(*app);
  registerLFS(*app);
  registerGitConfig(*app);
  registerHealth(*app);
  registerBisectRun(*app);
  registerWorkspace(*app);
  registerQuickOpen(*app);
  registerEditors(*app);
  registerFiles(*app);
  registerPullRequests(*app);
  registerAI(*app);
  registerBranchReview(*app);
  registerConflictAI(*app);
  registerReview(*app);
  registerSplit(*app);
  // 5. working copies of settings
  loadWorkingCopies(*app, snap, /*opening=*/true);
  bindWorkingCopies(*app);
  app->mcpPortDraft = static_cast<double>(snap.MCP.Port);
  // 6. non-zero defaults of feature fields (the maps start empty)
  app->gitImageOpacity = 55;
  app->projSelected = -1;
  app->gitIdentityGlobal = true;
  // 7. the automation server's status
  if (app->services.MCP) app->mcpStatus = app->services.MCP->Status();
  // 8. the AI form
  app->commands.run(Command::ApplyAISettings);
  // 9. list states
  bindLists(*app);
  // 10. quick-open recents start empty (memory only)
  // 11. the repository-change hook
  registerRepoChangeHook(*app);
  // 12. first loads
  app->reloadRecent(!skipAutoOpenRecent);
  app->reloadDiagnostics();
  app->reloadLogs();
  // 13.
  return app;
}

}  // namespace larkspire::views

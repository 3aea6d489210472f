#include "views/app.h"

#include <algorithm>
#include <cmath>

#include "views/frame.h"
#include "views/framework/confirm.h"
#include "views/framework/lists.h"
#include "views/framework/routes.h"
#include "views/push/requests.h"
#include "views/quickopen/requests.h"
#include "views/settings/requests.h"
#include "views/settings_copies.h"
#include "views/shortcuts.h"
#include "views/sync/requests.h"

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
  expire();
  // The hook must not post into a window that is gone.
  if (auto repositories = services().Repositories()) repositories->SetOnRepoChange({});
}

float repoTabsHeightFromSettings(const config::Settings& s) {
  float h = s.Git.RepoTabsHeight;
  if (!(h > 0)) return 112;
  return std::clamp(h, 40.0f, 302.0f);
}

float repoRailWidth(const App& app) {
  // Without the project catalogue the rail holds only the repository tabs,
  // shown while there are two or more to choose from and close.
  if (!app.services().Projects) return app.openRepoTabs.size() > 1 ? 220 : 0;
  return app.projRailCollapsed() ? 52 : 220;
}

workbenchRoom workbenchRoomIn(const App& app, float windowWidth) {
  return {windowWidth - repoRailWidth(app), aiRailPlace(app, windowWidth) == AIRailPlace::Inline};
}

namespace {

void registerRepoChangeHook(App& app) {
  auto repositories = app.services().Repositories();
  if (!repositories) return;
  Host* host = app.host();
  std::weak_ptr<bool> alive = app.alive();
  App* self = &app;
  // Runs on the watcher's thread: touches nothing but the host's OnMain.
  repositories->SetOnRepoChange(
      [host, alive, self](const std::string& id, const model::WatchedRepoChange& seen) {
        if (!host) return;
        host->OnMain([alive, self, id, seen] {
          if (alive.lock()) self->repoChanged(id, seen);
        });
      });
}

}  // namespace

std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services) {
  auto app = std::make_unique<App>();
  // 1. the record's wiring and the settings snapshot
  app->wire(host, std::move(services), Meta{std::move(version), crash, skipAutoOpenRecent});
  config::Settings snap =
      app->services().Settings ? app->services().Settings->Snapshot() : config::Default();
  // 2. the router
  app->router.Replace("/workbench");
  // 3. pane sizes and open tabs from the snapshot
  float queueWidth = queueWidthFromSettings(snap);
  app->openRepoTabs = snap.Git.OpenRepos;
  app->repoTabsHeight = repoTabsHeightFromSettings(snap);
  // 4. pane widths
  app->logsWidth = 240;
  app->workbenchWidth = queueWidth;
  app->selectWorkbenchTab(WorkbenchTab::Files);  // until a repository's own tab is remembered
  app->keepSettings(snap);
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
  loadWorkingCopies(*app, snap);
  bindWorkingCopies(*app);
  app->mcpPortDraft = static_cast<double>(snap.MCP.Port);
  // 6. non-zero defaults of feature fields (the maps start empty)
  app->gitImageOpacity = 55;
  app->projSelected = -1;
  app->gitIdentityGlobal = true;
  // 7. the automation server's status
  if (app->services().MCP) app->mcpStatus = app->services().MCP->Status();
  // 8. the AI form
  app->requests.ask(settings::ApplyAI{});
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

// ---- the frame step --------------------------------------------------------

namespace {

ShellLayout layoutOf(const App& app) {
  if (!app.services().Projects)
    return repoRailWidth(app) > 0 ? ShellLayout::RailExpanded : ShellLayout::Plain;
  return app.projRailCollapsed() ? ShellLayout::RailCollapsed : ShellLayout::RailExpanded;
}

// Each load is cleared before it is called, so a cancel that re-enters the
// window finds nothing left to stop.
void stopLoad(CancelFunc& slot) {
  if (!slot) return;
  CancelFunc cancel = std::move(slot);
  slot = nullptr;
  cancel();
}

}  // namespace

FrameOut beginFrame(App& app, const FrameIn& in, const std::vector<DialogID>& previous) {
  FrameOut out;
  out.theme = app.settings().Theme;
  out.finishAnimations = app.settings().Motion == "off";
  out.railWidth = repoRailWidth(app);
  out.layout = layoutOf(app);
  app.setCompactLayout(in.contentWidth - out.railWidth < 900);
  out.compact = app.compactLayout();
  out.toast = takeToast(app, ToastWindow::Main);
  out.withdrawnToasts = takeWithdrawnToasts(app, ToastWindow::Main);
  app.settleConfirm();
  app.requests.ask(sync::AutoFetch{});
  out.redrawAfter = app.maybeRetryGitStatus();
  app.retitleGitRows();
  // A tab shown, however it came to be, reads what it was owed while hidden.
  app.loadOwedChanges();
  app.reloadOwedHistory();

  out.path = app.router.Path();
  app.noteRoute(out.path);
  if (!out.path.starts_with("/workspace")) {
    stopLoad(app.workspaceCancel);
    stopLoad(app.workspaceActivityCancel);
    stopLoad(app.workspaceCodeCancel);
  }
  out.page = pageOf(out.path);
  out.title = pageTitle(out.page);
  app.settlePrompts();
  app.settleQuickOpen();
  out.dialogs = stackDialogs(app, previous);
  return out;
}

// ---- the shortcut table ----------------------------------------------------

const std::vector<WindowShortcut>& windowShortcuts() {
  static const std::vector<WindowShortcut> table = [] {
    std::vector<WindowShortcut> t = {
        {"Ctrl+K", [](App& a) { a.openPalette(); }},
        {"Ctrl+P", [](App& a) { a.requests.ask(quickopen::Open{}); }},
        {"Ctrl+O", [](App& a) { a.openRepoDialog(); }},
        {"Ctrl+Shift+G",
         [](App& a) {
           a.router.Push("/workbench");
           a.refresh();
         }},
        {"Ctrl+Shift+P", [](App& a) { a.askOnShownRepo(push::Push{}); }},
        {"Ctrl+Shift+F",
         [](App& a) {
           a.router.Push("/workbench");
           a.showWorkbenchTab(WorkbenchTab::Files);
         }},
        {"Ctrl+,", [](App& a) { a.Preferences(); }},
    };
    for (int tab = 0; tab < kWorkbenchTabCount; ++tab) {
      t.push_back({"Ctrl+" + std::to_string(tab + 1),
                   [tab](App& a) { a.showWorkbenchTab(static_cast<WorkbenchTab>(tab)); }});
    }
    // The commit of the workbench: the main Enter key and the keypad's.
    for (const char* keys : {"Ctrl+Return", "Ctrl+Enter"}) {
      t.push_back({keys, [](App& a) {
                     if (pageOf(a.router.Path()) == Page::Workbench) a.commit();
                   }});
    }
    t.push_back({"Ctrl+Tab", [](App& a) { a.cycleRepoTab(1); }});
    t.push_back({"Ctrl+Shift+Tab", [](App& a) { a.cycleRepoTab(-1); }});
    return t;
  }();
  return table;
}

// ---- the lists the record binds --------------------------------------------

void bindLists(App& app) {
  bindRows(
      app.noteList, app.notes, app.selectedNote, nullptr,
      [](const model::Note& n) { return std::to_string(n.ID); },
      [](const model::Note& n) { return n.Title; });
  bindRows(
      app.logList, app.logs, app.logSelected, nullptr,
      [](const model::LogFile& f) { return f.Name; },
      [](const model::LogFile& f) { return f.Name; });
}

}  // namespace larkspire::views

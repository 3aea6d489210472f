#include "views/app.h"

#include <algorithm>
#include <cmath>

namespace larkspire::views {

App::~App() {
  // The hook must not post into a window that is gone.
  if (services.Git) services.Git->SetOnRepoChange({});
}

float queueWidthFromSettings(const config::Settings& s) {
  float w = s.Git.QueueWidth;
  if (!(w > 0)) return 300;
  return std::clamp(w, 220.0f, 720.0f);
}

float repoTabsHeightFromSettings(const config::Settings& s) {
  float h = s.Git.RepoTabsHeight;
  if (!(h > 0)) return 112;
  return std::clamp(h, 40.0f, 302.0f);
}

namespace {

// Copies the settings keys that have a working field of their own.
void copySettingsFields(App& app, const config::Settings& s) {
  app.launchAtLogin = s.General.OpenAtLogin;
  app.shortcutDraft = s.General.GlobalShortcut;
  app.gitBinary = s.Git.Binary;
  app.gitCommitSign = s.Git.CommitSign;
  app.gitSigningEnabled = s.Git.CommitSign;
  app.gitSigningKey = s.Git.SigningKey;
  app.gitSigningKeyPath = s.Git.SigningKey;
  app.gitSigningFormat = s.Git.SigningFormat;
  app.gitPullMode = s.Git.PullMode;
  app.gitDiffContext = s.Git.DiffContext;
  app.gitDiffSplit = s.Git.DiffSplit;
  app.gitDiffWrap = s.Git.DiffWrap;
  app.gitDiffIgnoreWS = s.Git.DiffIgnoreWhitespace;
  app.gitHistoryAll = s.Git.HistoryAll;
  app.gitShowUntracked = s.Git.ShowUntracked;
  app.gitStageAllByDefault = s.Git.StageAllByDefault;
  app.gitStageAll = s.Git.StageAllByDefault;
  app.gitAutoFetchMinutes = s.Git.AutoFetchMinutes;
  app.gitPushLargeFileMB = s.Git.PushLargeFileMB;
  app.gitSortMode = s.Git.ChangesSortMode;
  app.gitTreeMode = s.Git.ChangesTreeMode;
  app.gitExternalEditor = s.Git.ExternalEditor;
  app.projRailCollapsed = s.Git.RepoRailCollapsed;
  app.repoTabsCollapsed = s.Git.RepoTabsCollapsed;
}

void registerRepoChangeHook(App& app) {
  if (!app.services.Git) return;
  Host* host = app.host;
  std::weak_ptr<bool> alive = app.alive;
  App* self = &app;
  // Runs on the watcher's thread: touches nothing but the host's OnMain.
  app.services.Git->SetOnRepoChange([host, alive, self](const std::string& id) {
    if (!host) return;
    host->OnMain([alive, self, id] {
      if (alive.lock()) self->repoChanged(id);
    });
  });
}

}  // namespace

void App::applySettingsState(const config::Settings& s) {
  // The form and toggle state that the user may be editing keeps its value.
  auto keepSigningEnabled = gitSigningEnabled;
  auto keepSigningKeyPath = std::move(gitSigningKeyPath);
  auto keepStageAll = gitStageAll;
  auto keepExternalEditor = std::move(gitExternalEditor);
  settings = s;
  copySettingsFields(*this, s);
  gitSigningEnabled = keepSigningEnabled;
  gitSigningKeyPath = std::move(keepSigningKeyPath);
  gitStageAll = keepStageAll;
  gitExternalEditor = std::move(keepExternalEditor);
  applyAISettings(s.AI);
}

std::unique_ptr<App> New(Host* host, std::string version, bool crash, bool skipAutoOpenRecent,
                         Services services) {
  auto app = std::make_unique<App>();
  // 1. services and the settings snapshot
  app->services = std::move(services);
  config::Settings snap = app->services.Settings ? app->services.Settings->Snapshot()
                                                 : config::Default();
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
  app->workbenchTab = 0;
  app->settings = snap;
  // 5. working copies of settings
  copySettingsFields(*app, snap);
  app->mcpPortDraft = static_cast<double>(snap.MCP.Port);
  // 6. non-zero defaults of feature fields (the maps start empty)
  app->gitImageOpacity = 55;
  app->projSelected = -1;
  app->gitIdentityGlobal = true;
  // 7. the automation server's status
  if (app->services.MCP) app->mcpStatus = app->services.MCP->Status();
  // 8. the AI form
  app->applyAISettings(snap.AI);
  // 9. list states
  bindLists(*app);
  // 10. quick-open recents start empty (the palette screen owns the map)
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

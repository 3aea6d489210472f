#include "config/json.h"

#include <cmath>
#include <utility>

#include "base/json.h"

namespace larkspire::config {
namespace {

using base::json::Json;
using base::json::Put;
using base::json::Reader;

Json profileJson(const AgentProfile& p) {
  Json j = Json::object();
  Put(j, "id", p.ID);
  Put(j, "name", p.Name);
  Put(j, "command", p.Command);
  Put(j, "args", p.Args);
  Put(j, "model", p.Model, true);
  Put(j, "envKeys", p.EnvKeys, true);
  return j;
}

Json documentJson(const Settings& s) {
  Json logging = Json::object();
  Put(logging, "level", s.Logging.Level);
  Put(logging, "maxSizeMB", s.Logging.MaxSizeMB);
  Put(logging, "maxFiles", s.Logging.MaxFiles);
  Put(logging, "exportPath", s.Logging.ExportPath, true);

  Json updates = Json::object();
  Put(updates, "autoCheck", s.Updates.AutoCheck);
  Put(updates, "autoDownload", s.Updates.AutoDownload);

  Json general = Json::object();
  Put(general, "openAtLogin", s.General.OpenAtLogin);
  Put(general, "globalShortcutEnabled", s.General.GlobalShortcutEnabled);
  Put(general, "globalShortcut", s.General.GlobalShortcut);
  Put(general, "closeToTray", s.General.CloseToTray);
  Put(general, "paletteRecent", s.General.PaletteRecent, true);

  const GitSettings& g = s.Git;
  Json git = Json::object();
  Put(git, "binary", g.Binary);
  Put(git, "pullMode", g.PullMode);
  Put(git, "diffContext", g.DiffContext);
  Put(git, "diffSplit", g.DiffSplit);
  Put(git, "diffWrap", g.DiffWrap);
  Put(git, "diffIgnoreWhitespace", g.DiffIgnoreWhitespace);
  Put(git, "stageAllByDefault", g.StageAllByDefault);
  Put(git, "autoFetchMinutes", g.AutoFetchMinutes);
  Put(git, "changesSortMode", g.ChangesSortMode);
  Put(git, "changesTreeMode", g.ChangesTreeMode);
  Put(git, "filesSearchMode", g.FilesSearchMode);
  Put(git, "historyAll", g.HistoryAll);
  Put(git, "showUntracked", g.ShowUntracked);
  Put(git, "queueWidth", g.QueueWidth, true);
  Put(git, "externalEditor", g.ExternalEditor, true);
  Put(git, "repoRailCollapsed", g.RepoRailCollapsed, true);
  Put(git, "repoTabsCollapsed", g.RepoTabsCollapsed, true);
  Put(git, "repoTabsHeight", g.RepoTabsHeight, true);
  Put(git, "commitSign", g.CommitSign, true);
  Put(git, "signingKey", g.SigningKey, true);
  Put(git, "signingFormat", g.SigningFormat, true);
  Put(git, "openRepos", g.OpenRepos, true);
  Put(git, "pushLargeFileMB", g.PushLargeFileMB, true);
  Put(git, "forgeProviders", g.ForgeProviders, true);

  Json ai = Json::object();
  Put(ai, "enabled", s.AI.Enabled);
  Put(ai, "command", s.AI.Command);
  Put(ai, "args", s.AI.Args);
  Put(ai, "model", s.AI.Model);
  if (!s.AI.Profiles.empty()) {
    Json profiles = Json::array();
    for (const AgentProfile& p : s.AI.Profiles) profiles.push_back(profileJson(p));
    ai["profiles"] = std::move(profiles);
  }
  Put(ai, "activeProfile", s.AI.ActiveProfile, true);
  Put(ai, "commitStyle", s.AI.CommitStyle);

  Json mcp = Json::object();
  Put(mcp, "enabled", s.MCP.Enabled);
  Put(mcp, "port", s.MCP.Port);

  Json j = Json::object();
  Put(j, "version", s.Version);
  Put(j, "language", s.Language, true);
  Put(j, "theme", s.Theme);
  Put(j, "accent", s.Accent);
  Put(j, "density", s.Density);
  Put(j, "motion", s.Motion);
  j["logging"] = std::move(logging);
  j["updates"] = std::move(updates);
  j["general"] = std::move(general);
  j["git"] = std::move(git);
  j["ai"] = std::move(ai);
  j["mcp"] = std::move(mcp);
  Put(j, "onboardingDone", s.OnboardingDone);
  return j;
}

void readProfile(Reader& r, AgentProfile& p) {
  r.Get("id", p.ID);
  r.Get("name", p.Name);
  r.Get("command", p.Command);
  r.Get("args", p.Args);
  r.Get("model", p.Model);
  r.Get("envKeys", p.EnvKeys);
}

void readDocument(Reader& r, Settings& s) {
  r.Get("version", s.Version);
  r.Get("language", s.Language);
  r.Get("theme", s.Theme);
  r.Get("accent", s.Accent);
  r.Get("density", s.Density);
  r.Get("motion", s.Motion);

  Reader logging = r.Object("logging");
  logging.Get("level", s.Logging.Level);
  logging.Get("maxSizeMB", s.Logging.MaxSizeMB);
  logging.Get("maxFiles", s.Logging.MaxFiles);
  logging.Get("exportPath", s.Logging.ExportPath);

  Reader updates = r.Object("updates");
  updates.Get("autoCheck", s.Updates.AutoCheck);
  updates.Get("autoDownload", s.Updates.AutoDownload);

  Reader general = r.Object("general");
  general.Get("openAtLogin", s.General.OpenAtLogin);
  general.Get("globalShortcutEnabled", s.General.GlobalShortcutEnabled);
  general.Get("globalShortcut", s.General.GlobalShortcut);
  general.Get("closeToTray", s.General.CloseToTray);
  general.Get("paletteRecent", s.General.PaletteRecent);

  GitSettings& g = s.Git;
  Reader git = r.Object("git");
  git.Get("binary", g.Binary);
  git.Get("pullMode", g.PullMode);
  git.Get("diffContext", g.DiffContext);
  git.Get("diffSplit", g.DiffSplit);
  git.Get("diffWrap", g.DiffWrap);
  git.Get("diffIgnoreWhitespace", g.DiffIgnoreWhitespace);
  git.Get("stageAllByDefault", g.StageAllByDefault);
  git.Get("autoFetchMinutes", g.AutoFetchMinutes);
  git.Get("changesSortMode", g.ChangesSortMode);
  git.Get("changesTreeMode", g.ChangesTreeMode);
  git.Get("filesSearchMode", g.FilesSearchMode);
  git.Get("historyAll", g.HistoryAll);
  git.Get("showUntracked", g.ShowUntracked);
  git.Get("queueWidth", g.QueueWidth);
  git.Get("externalEditor", g.ExternalEditor);
  git.Get("repoRailCollapsed", g.RepoRailCollapsed);
  git.Get("repoTabsCollapsed", g.RepoTabsCollapsed);
  git.Get("repoTabsHeight", g.RepoTabsHeight);
  git.Get("commitSign", g.CommitSign);
  git.Get("signingKey", g.SigningKey);
  git.Get("signingFormat", g.SigningFormat);
  git.Get("openRepos", g.OpenRepos);
  git.Get("pushLargeFileMB", g.PushLargeFileMB);
  git.Get("forgeProviders", g.ForgeProviders);

  Reader ai = r.Object("ai");
  ai.Get("enabled", s.AI.Enabled);
  ai.Get("command", s.AI.Command);
  ai.Get("args", s.AI.Args);
  ai.Get("model", s.AI.Model);
  ai.List("profiles", s.AI.Profiles, readProfile);
  ai.Get("activeProfile", s.AI.ActiveProfile);
  ai.Get("commitStyle", s.AI.CommitStyle);

  Reader mcp = r.Object("mcp");
  mcp.Get("enabled", s.MCP.Enabled);
  mcp.Get("port", s.MCP.Port);

  r.Get("onboardingDone", s.OnboardingDone);
}

std::string_view nonFinite(float v) {
  return std::isnan(v) ? "NaN" : v > 0 ? "+Inf" : "-Inf";
}

}  // namespace

base::Result<std::string> ToJSON(const Settings& settings) {
  const std::pair<const char*, float> floats[] = {
      {"git.queueWidth", settings.Git.QueueWidth},
      {"git.repoTabsHeight", settings.Git.RepoTabsHeight}};
  for (const auto& [key, v] : floats) {
    if (!std::isfinite(v)) {
      return base::Fail(base::Errorf("key \"{}\": unsupported value {}", key, nonFinite(v)));
    }
  }
  return base::json::Dump(documentJson(settings), 2) + "\n";
}

base::Err FromJSON(std::string_view text, Settings& out) {
  return base::json::Decode(text, out, readDocument);
}

}  // namespace larkspire::config

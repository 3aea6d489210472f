// The repository rail beside an open repository: the list with the open
// repository selected, the folder tree with a folder closed, the hidden
// filter with nothing hidden, a search without matches and the collapsed
// strip of avatars.

#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/test_fakes.h"

namespace larkspire::views {
namespace {

model::ProjectSnapshot railCatalogue(const std::string& open) {
  model::ProjectSnapshot snap;
  snap.Version = 1;
  const std::pair<const char*, const char*> repos[] = {
      {"/home/me/code/atlas", "main"},
      {"/home/me/code/beacon", "develop"},
      {"/home/me/code/cartograph", "main"},
      {"/home/me/code/dotfiles", ""},
      {"/home/me/code/笔记", "main"},
      {"/home/me/work/billing-service", "release/2.4"},
      {"/home/me/work/design-system", "main"},
      {"/home/me/work/infra", "main"},
      {"/home/me/work/mobile-app", "feature/onboarding"},
      {"/home/me/src/zephyr", "main"},
  };
  for (const auto& [path, branch] : repos) {
    const std::string p = path;
    snap.Repos.push_back({p, p.substr(p.rfind('/') + 1), "", branch, {}});
  }
  snap.Repos.push_back({open, "larkspire", "", "main", {}});
  snap.Roots = {"/home/me/code", "/home/me/work"};
  return snap;
}

}  // namespace

int renderRail(const QString& folder, const char* theme, const char* language) {
  int failures = 0;
  QTemporaryDir dir;
  const QString work = dir.path() + "/larkspire";
  if (!dir.isValid() || !QDir().mkpath(work) ||
      git(work, {"init", "-q", "-b", "main", work}).isNull() ||
      !commit(work, "README.md", "Start the workbench")) {
    std::fprintf(stderr, "could not make the repository for the rail\n");
    return 1;
  }
  for (const char* name :
       {"rail-list", "rail-folders", "rail-hidden-empty", "rail-search-none", "rail-collapsed"}) {
    FakeHost host;
    Services services = gitServices();
    services.Projects = std::make_shared<FakeProjects>();
    auto app = newRepoApp(host, theme, work.toStdString(), services);
    app->keepRecent({{work.toStdString(), "larkspire", "main", {}},
                     {"/home/me/work/infra", "infra", "main", {}}});
    app->ApplyProjectSnapshot(railCatalogue(app->gitRepo ? app->gitRepo->Root : ""));
    const std::string what = name;
    if (what == "rail-folders") {
      app->projTree = true;
      app->projCollapsed["/home/me/work/"] = true;
    } else if (what == "rail-hidden-empty") {
      app->projHiddenFilter = true;
    } else if (what == "rail-search-none") {
      app->projQuery = "kubernetes";
    } else if (what == "rail-collapsed") {
      app->setProjRailCollapsed(true);
    }
    if (!saveWindowShot(*app, host, {1300, 820}, folder, name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views

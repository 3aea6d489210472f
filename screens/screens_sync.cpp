// The pull-from modal over a shown repository with two remotes, one named
// with a "/": as it opens on the upstream, and while its pull runs.

#include <QApplication>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

struct SyncShot {
  const char* name;
  std::function<void(App&)> arrange;
};

}  // namespace

int renderSync(const QString& folder, const char* theme, const char* language) {
  const SyncShot shots[] = {
      {"sync-pull-from", [](App&) {}},
      {"sync-pull-from-busy",
       [](App& a) {
         a.pullFromRemote = "team/upstream";
         a.pullFromBranch = "release/2.4";
         a.pullFromBusy = true;
       }},
  };
  int failures = 0;
  for (const SyncShot& shot : shots) {
    FakeHost host;
    auto app = newRepoApp(host, theme, "", Services{});
    model::Repo repo;
    repo.ID = repo.Root = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    repo.Branch = "feature/sync";
    app->gitRepo = repo;
    for (const char* name : {"origin", "team/upstream"}) {
      model::Remote r;
      r.Name = name;
      app->gitRemotes.push_back(r);
    }
    model::Worktree st;
    st.Branch = "feature/sync";
    st.Upstream = "origin/feature/sync";
    app->gitStatus = st;
    app->openPullFrom();
    shot.arrange(*app);
    if (!saveSceneShot(*app, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views

// The command palette over a shown repository: as it opens with recently
// run commands, filtered by a query (a pinyin one in Chinese), and with a
// query that matches nothing.

#include <QApplication>
#include <functional>

#include "locales/catalog_gen.h"
#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

namespace L = locales;

struct PaletteShot {
  const char* name;
  std::function<void(App&, bool chinese)> arrange;
};

}  // namespace

int renderPalette(const QString& folder, const char* theme, const char* language) {
  const PaletteShot shots[] = {
      {"palette-recent",
       [](App& a, bool) {
         FrameworkFixture::settings(a).General.PaletteRecent = {
             L::WorkbenchPush(), L::WorkbenchHistory(), L::WorkbenchFetch(),
             "a command gone since"};
       }},
      {"palette-query", [](App& a, bool chinese) { a.setPaletteQuery(chinese ? "fz" : "branch"); }},
      {"palette-none", [](App& a, bool) { a.setPaletteQuery("zzqx"); }},
  };
  const bool chinese = std::string_view(language) != "en";
  int failures = 0;
  for (const PaletteShot& shot : shots) {
    FakeWindowHost host;
    auto app = newRepoApp(host, theme, "", Services{});
    FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    repo.Branch = "feature/palette";
    app->gitRepo = repo;
    app->keepRecent({{"/home/me/src/larkspire", "larkspire", "feature/palette", {}},
                     {"/home/me/src/notes-app", "notes-app", "main", {}}});
    model::Remote origin;
    origin.Name = "origin";
    app->gitRemotes.push_back(origin);
    model::Worktree st;
    st.Branch = "feature/palette";
    st.Upstream = "origin/feature/palette";
    st.Head = "4f2a9c1e0b7d";
    model::Change c;
    c.Path = "src/views/palette/app_palette.cpp";
    c.Index = "M";
    c.Worktree = "M";
    c.Staged = c.Unstaged = true;
    st.Changes = {c};
    st.Staged = st.Unstaged = 1;
    app->gitStatus = st;
    app->openPalette();
    shot.arrange(*app, chinese);
    if (!saveSceneShot(*app, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views

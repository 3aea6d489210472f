// Quick open over a shown repository: as it opens with recently opened
// files first, while the file list loads, with a query, and without a
// repository.

#include <QApplication>
#include <functional>

#include "screens_repo.h"
#include "screens_window.h"
#include "views/app.h"
#include "views/framework/fake_host.h"
#include "views/framework/framework_fixture.h"
#include "views/window/window_view.h"

namespace larkspire::views {
namespace {

struct QuickShot {
  const char* name;
  std::function<void(App&, bool chinese)> arrange;
};

const std::vector<std::string> kFiles = {
    "README.md",
    "docs/architecture.md",
    "docs/ui.md",
    "src/files/search.cpp",
    "src/views/quickopen/app_quickopen.cpp",
    "src/views/quickopen/quick_rank.cpp",
    "src/views/quickopen/quickopen_part.h",
    "src/views/palette/app_palette.cpp",
    "src/base/strings.cpp",
    "src/base/strings.h",
    "src/views/app.h",
    "tools/include_rules/rules.txt",
    "笔记/周报.md",
};

void listed(App& a) {
  a.quickFiles = std::make_shared<const std::vector<std::string>>(kFiles);
  a.quickRepoID = a.gitRepo->ID;
  a.quickLoading = false;
}

}  // namespace

int renderQuickOpen(const QString& folder, const char* theme, const char* language) {
  const QuickShot shots[] = {
      {"quick-open-recent",
       [](App& a, bool) {
         listed(a);
         a.quickRecents[a.gitRepo->ID] = {"src/views/quickopen/quick_rank.cpp", "gone.txt",
                                          "docs/ui.md"};
         ++a.quickRecentsRevision;
       }},
      {"quick-open-query",
       [](App& a, bool chinese) {
         listed(a);
         a.quickRecents[a.gitRepo->ID] = {"src/base/strings.h"};
         a.quickQuery = chinese ? "周报" : "str";
         a.quickSelected = 1;
       }},
      {"quick-open-loading", [](App& a, bool) { a.quickLoading = true; }},
      {"quick-open-no-repo",
       [](App& a, bool) {
         a.gitRepo.reset();
         a.openQuickOpen();
       }},
  };
  const bool chinese = std::string_view(language) != "en";
  int failures = 0;
  for (const QuickShot& shot : shots) {
    FakeWindowHost host;
    auto app = newRepoApp(host, theme, "", Services{});
    FrameworkFixture::settings(*app).Motion = "off";
    model::Repo repo;
    repo.ID = repo.Root = repo.GitRoot = "/home/me/src/larkspire";
    repo.Name = "larkspire";
    repo.Branch = "main";
    app->gitRepo = repo;
    app->gitStatus = model::Worktree{};
    app->quickOpen = true;
    shot.arrange(*app, chinese);
    if (!saveSceneShot(*app, {1300, 820}, folder, shot.name, theme, language)) ++failures;
  }
  return failures;
}

}  // namespace larkspire::views

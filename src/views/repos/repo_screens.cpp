#include "views/repos/repo_screens.h"

#include <algorithm>

#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"

namespace larkspire::views {

namespace L = locales;

bool repoTabCurrent(const App& app, std::string_view path) {
  if (!repoOpen(app)) return false;
  return projectPathsEqual(path, app.gitRepo->ID) || projectPathsEqual(path, app.gitRepo->Root);
}

bool repoTabsStripShown(const App& app) {
  // A collapsed project rail lists the repositories itself; without the
  // catalogue the rail is only this strip.
  return app.openRepoTabs.size() > 1 && (!app.services.Projects || !app.projRailCollapsed);
}

std::string repoTabsSummary(const App& app) {
  const std::string name = repoOpen(app) ? repoTabLabel(app.gitRepo->Root) : L::WorkbenchNoRepo();
  return L::WorkbenchRepoTabsSummary(name, std::to_string(app.openRepoTabs.size()));
}

float repoTabsShownHeight(const App& app) {
  return repoTabsHeightRule(app.repoTabsHeight, app.openRepoTabs.size());
}

std::vector<MenuItem> repoTabMenu(const App& app, const std::string& path) {
  std::vector<MenuItem> items;
  if (app.WindowHostAvailable()) {
    items.push_back({L::WorkbenchOpenInNewWindow(), true, false, false,
                     [path](App& a) { a.OpenRepoInNewWindow(path); }});
  }
  items.push_back(
      {L::WorkbenchCloseTab(), true, false, false, [path](App& a) { a.closeRepoTab(path); }});
  if (app.openRepoTabs.size() > 1) {
    items.push_back({L::WorkbenchCloseOtherTabs(), true, false, false,
                     [path](App& a) { a.closeOtherRepoTabs(path); }});
  }
  if (app.openRepoTabs.empty() || app.openRepoTabs.back() != path) {
    items.push_back({L::WorkbenchCloseTabsToRight(), true, false, false,
                     [path](App& a) { a.closeRepoTabsToRight(path); }});
  }
  return items;
}

WorkbenchBody workbenchBody(const App& app) {
  if (repoOpen(app)) return WorkbenchBody::Repository;
  return app.gitRecentLoaded ? WorkbenchBody::Welcome : WorkbenchBody::Loading;
}

std::string onboardingLoopText() {
  return L::OnboardingLoopBody(shortcutFor(runningSystem(), {"⌘", "⏎"}));
}

}  // namespace larkspire::views

/*
 * Decides what the repository tab strip, the workbench page and the onboarding's shortcut line
 * show, without drawing anything. The functions read the part and its session afresh on each call
 * and keep nothing, so a caller asks again after a change. Only the menu builder returns something
 * that acts later: its entries hold closures that call back into the session or the part.
 */
#include "views/repos/repo_screens.h"

#include <algorithm>

#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/session/project_paths.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

bool repoTabCurrent(const ReposPart& part, std::string_view path) {
  const SessionPart& s = part.session();
  if (!repoOpen(s)) return false;
  return projectPathsEqual(path, s.gitRepo->ID) || projectPathsEqual(path, s.gitRepo->Root);
}

bool repoTabsStripShown(const ReposPart& part) {
  // A collapsed project rail lists the repositories itself; without the
  // catalogue the rail is only this strip.
  const SessionPart& s = part.session();
  return part.openRepoTabs.size() > 1 && (!s.services().Projects || !s.projRailCollapsed());
}

std::string repoTabsSummary(const ReposPart& part) {
  const SessionPart& s = part.session();
  const std::string name = repoOpen(s) ? repoTabLabel(s.gitRepo->Root) : L::WorkbenchNoRepo();
  return L::WorkbenchRepoTabsSummary(name, std::to_string(part.openRepoTabs.size()));
}

float repoTabsShownHeight(const ReposPart& part) {
  return repoTabsHeightRule(part.repoTabsHeight, part.openRepoTabs.size());
}

std::vector<MenuItem> repoTabMenu(ReposPart& part, const std::string& path) {
  SessionPart& s = part.session();
  std::vector<MenuItem> items;
  if (s.WindowHostAvailable()) {
    // The closures copy path, so they stay valid when the tab list changes before a click; the
    // session and the part are held by reference and must outlive the items.
    items.push_back({L::WorkbenchOpenInNewWindow(), true, false, false,
                     [&s, path]() { s.OpenRepoInNewWindow(path); }});
  }
  items.push_back(
      {L::WorkbenchCloseTab(), true, false, false, [&part, path]() { part.closeRepoTab(path); }});
  if (part.openRepoTabs.size() > 1) {
    items.push_back({L::WorkbenchCloseOtherTabs(), true, false, false,
                     [&part, path]() { part.closeOtherRepoTabs(path); }});
  }
  // back() on an empty list is undefined, hence the test before it. With /r/a, /r/b and /r/c open,
  // /r/b gets this entry and /r/c does not.
  if (part.openRepoTabs.empty() || part.openRepoTabs.back() != path) {
    items.push_back({L::WorkbenchCloseTabsToRight(), true, false, false,
                     [&part, path]() { part.closeRepoTabsToRight(path); }});
  }
  return items;
}

WorkbenchBody workbenchBody(const ReposPart& part) {
  if (repoOpen(part.session())) return WorkbenchBody::Repository;
  return part.gitRecentLoaded ? WorkbenchBody::Welcome : WorkbenchBody::Loading;
}

std::string onboardingLoopText() {
  return L::OnboardingLoopBody(shortcutFor(runningSystem(), {"⌘", "⏎"}));
}

}  // namespace larkspire::views

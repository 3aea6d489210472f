#pragma once

// What the repository tab strip, the welcome screen and the onboarding
// dialog show, decided on the repos part alone so tests need no Qt. The
// widgets (views/repos/widgets/repo_tabs.h, welcome.h, onboarding.h) only
// draw these and call the part when clicked.

#include <string>
#include <string_view>
#include <vector>

#include "views/framework/menu.h"
#include "views/repos/repos_part.h"

namespace larkspire::views {

// The tab of path shows the shown repository (its ID or root, loosely).
bool repoTabCurrent(const ReposPart& part, std::string_view path);

// The projects rail draws the tab strip: a projects service, the rail
// expanded and more than one tab.
bool repoTabsStripShown(const ReposPart& part);

// The collapsed strip's line: the shown repository's label (or "No
// repository open") and the number of tabs.
std::string repoTabsSummary(const ReposPart& part);

// The height the tab list is drawn at: the height rule on repoTabsHeight.
float repoTabsShownHeight(const ReposPart& part);

// The splitter's keyboard step.
inline constexpr float kRepoTabsKeyStep = 18;
// The height a double click on the splitter resets to.
inline constexpr float kRepoTabsDefaultHeight = 112;

// The secondary-click menu of a tab row: Open in New Window (when the host
// opens windows), Close tab, Close other tabs (more than one tab), Close
// tabs to the right (not the last tab).
std::vector<MenuItem> repoTabMenu(ReposPart& part, const std::string& path);

// What the workbench page shows without a repository's own screens.
enum class WorkbenchBody {
  Loading,     // no repository and the recent list not loaded yet: a spinner
  Welcome,     // no repository, the recent list loaded
  Repository,  // a repository is shown
};
WorkbenchBody workbenchBody(const ReposPart& part);

// The onboarding's keyboard line, with the commit shortcut of the running
// system.
std::string onboardingLoopText();

}  // namespace larkspire::views

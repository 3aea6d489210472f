#pragma once

// The repositories of a window: opening and switching, the per-repository
// memory, the tabs, the recent list, onboarding and the checks made once
// per repository.

#include "model/projects.h"
#include "model/repo.h"
#include "views/framework/banner_rows.h"
#include "views/framework/dialogs.h"
#include "views/framework/framework_part.h"
#include "views/framework/load.h"
#include "views/session/session_link.h"
#include "views/session/session_part.h"

namespace larkspire::views {

struct SessionPart;

// This feature's dialogs (views/framework/dialogs.h).
inline constexpr DialogID kOnboardingDialog{"Onboarding"};

// This feature's error-banner buttons (views/framework/banner_rows.h).
inline constexpr BannerAction kChooseOtherFolderAction{"ChooseOtherFolder"};
inline constexpr BannerAction kForgetRecentAction{"ForgetRecent"};

// The repositories of the window: the shown one, its tabs and the projects
// rail, and the session of the shown one: the open road, the
// per-repository memory, the recent list and the checks
// made once per shown repository.
struct RepoSessionState {
  std::vector<std::string> openRepoTabs;
  bool repoTabsCollapsed = false;
  float repoTabsHeight = 112;

  // opening and switching: the open of each path, the newest one counting.
  // An entry stays once made: a completion still on its way holds on to it.
  std::map<std::string, Load<model::Repo>> gitOpens;
  // The Git executable setting (trimmed) the repositories were opened under.
  std::string gitExecutable;

  // recent repositories and onboarding
  bool gitRecentLoaded = false;
  bool onboardingOpen = false;
  bool onboardingClosed = false;

  // once-per-repository checks: the repository each was started for
  std::string lfsRepoID;
  std::string pendingRepoID;
};
struct ReposPart : RepoSessionState, SessionLink {
  // ---- repositories: open and switch (app_repos.cpp) ------------------------
  // Opens or switches to the repository at path (blanks around it ignored):
  // from the memory when it can, else afresh under a provisional identity.
  void openRepo(std::string path);
  // The folder dialog; a chosen folder is opened.
  void openRepoDialog();
  // A path the system asks the program to open: a folder opens itself, a file
  // its folder.
  void OpenFile(std::string path);
  void OpenClone();
  // Closes the shown repository in this window (no overlays, memory or tabs).
  void resetRepoSession();
  void adoptRepoIdentity(const std::string& path);
  void startGitOpen(const std::string& path, const std::string& previousRoot);
  void finishGitOpen(const std::string& path, const std::string& previousRoot, const base::Err& err,
                     const model::Repo& repo);
  void applyOpenedRepo(const model::Repo& repo);
  // Takes the stored Git executable setting: when it changed, every
  // repository of the window opens again, the shown one at once and the
  // others when next shown, since the Git named before may have read them
  // wrongly (a broken one makes every repository a plain folder).
  void followGitExecutable(std::string_view setting);
  // Stops the running open of path, if any.
  void cancelGitOpen(const std::string& path);
  // Empties the session's share of the shown repository's contents; each
  // feature empties its own when the repository is closed.
  void clearShownContents();
  // Closes the shown repository's contents for path, whose commit draft the
  // commit box takes.
  void leaveShownRepo(const std::string& path);
  // Shows path under a provisional identity and starts its open.
  void openAfresh(const std::string& path, const std::string& previousRoot);

  // ---- repositories: per-repository memory (app_repo_memory.cpp) ------------
  // Shows a remembered repository; false when there is nothing usable.
  bool showCachedRepo(const std::string& path);
  // Forgets every record whose key is not in keep, stopping its open.
  void forgetRepoSessionsNotIn(const std::vector<std::string>& keep);
  // Forgets one record and stops its open.
  void forgetRepoSession(const std::string& key);

  // ---- repositories: tabs (app_repo_tabs.cpp) --------------------------------
  void rememberRepoTab(std::string root);
  void removeRepoTab(const std::string& root);
  void persistRepoTabs();
  void closeRepoTab(const std::string& path);
  void closeOtherRepoTabs(const std::string& path);
  void closeRepoTabsToRight(const std::string& path);
  void cycleRepoTab(int step);
  void setRepoTabsHeight(bool persist, float height);
  void setRepoTabsCollapsed(bool collapsed);

  // ---- repositories: recent list and onboarding (app_recent.cpp) -----------
  // The first window's start: keeps the list and opens its newest entry when
  // nothing is shown.
  void RestoreRecent(std::vector<model::RecentRepo> list);
  // Loads the recent repositories, opening the most recent one when autoOpen.
  void reloadRecent(bool autoOpen);
  std::vector<model::RecentRepo> RecentRepos() const;
  void forgetRecent(std::string_view path);
  void ClearRecentRepos();
  void MaybeShowOnboarding();
  void dismissOnboarding(bool openFolder);
  // The onboarding's "New Repository…" and "Clone…" buttons.
  void onboardingNewRepository();
  void onboardingClone();

  // ---- repositories: once-per-repository checks (app_repo_checks.cpp) -------
  void ensureLFSHealth();
  void ensurePendingBatch();
  void pullLFS();
  void acknowledgePendingBatch();
};

// The height of the repository tab strip: 112 when not positive, else
// clamped to 40..302.
float repoTabsHeightFromSettings(const config::Settings& s);
// The height the tab list may take for a requested height and tab count:
// at least 40, at most the rows' own height (36 each, gaps of 2, 302 at most).
float repoTabsHeightRule(float requested, size_t tabs);
// The text of a repository tab: the path's last element, or the whole path
// when that is empty, "." or "/".
std::string repoTabLabel(std::string_view path);
// The most tabs a window keeps.
inline constexpr size_t kMaxRepoTabs = 8;

// Subscribes the checks made once per repository, and the confirmation
// asked about it, to the repository session.
void registerRepos(ReposPart& part);

}  // namespace larkspire::views

#pragma once

// The window chrome: the title bar, toolbar, status bar and the repository
// and branch popovers.

#include "views/framework/framework_part.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct App;
struct SessionPart;

// What the title bar, toolbar, status bar and the two popovers read that
// belongs to other screens (status, branches, remotes, recent repositories,
// Git LFS, batch recovery, opening a repository): their screens fill them.
struct ChromeInputs {
  bool aiRailOpen = false;

  // the repository and branch popovers
  bool repoPopoverOpen = false;
  bool branchPopoverOpen = false;
};
struct ChromePart : ChromeInputs, SessionLink {
  // The window this part belongs to.
  App& app();
  const App& app() const;

  // ---- window chrome (app_chrome.cpp) --------------------------------------
  // Closes the shown repository, abandoning an open still running.
  void closeRepo();
  // Saves the language (empty: follow the system), then shows it.
  void setLanguage(std::string tag);
  // Switches to the next language of the host's list, wrapping around.
  void toggleLocale();
  // The repository button: expands a collapsed projects rail, else toggles
  // the repository popover.
  void revealRepoSwitcher();
  // The branch button: toggles the branch popover, loading the branches
  // whenever it opens.
  void toggleBranchPopover();

  // ---- branches (app_branches.cpp) ------------------------------------------
  // Loads the shown repository's branches into gitBranches.
  void loadBranches();
  // Creates the branch named in gitNewBranch at HEAD and switches to it.
  void createBranch();
  // The compact layout's list button: toggles the change queue drawer.
  void toggleQueue();
};

// Registers the commands the chrome owns (loading and creating branches).
void registerChrome(ChromePart& part);

// The toolbar shows the repository and sync controls on "/workbench" and
// "/home" (and the paths below them).
bool toolbarShowsRepoChrome(const App& app);

}  // namespace larkspire::views

#pragma once

// The window chrome: the title bar, toolbar, status bar and the repository
// and branch popovers.

#include <string>

#include "views/framework/framework_part.h"
#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// The repository and branch popovers that drop from the toolbar: each is
// shown while its flag is set.
struct ChromeState {
  bool repoPopoverOpen = false;
  bool branchPopoverOpen = false;
};
struct ChromePart : ChromeState, SessionLink {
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
  // The compact layout's list button: toggles the change queue drawer.
  void toggleQueue();
};

// Registers what the chrome owns: its palette entry and the language
// (chrome_register.cpp).
void registerChrome(ChromePart& part);

// The toolbar shows the repository and sync controls on "/workbench" and
// "/home" (and the paths below them).
bool toolbarShowsRepoChrome(const ChromePart& part);

}  // namespace larkspire::views

#pragma once

// What the session tells the features beside the shown repository's events
// (repo_events.h), on the same bus as the framework's
// (views/framework/events.h): each feature that acts on one subscribes in its
// own registerX, and the session names none of them. The last three are the
// workbench tabs' own: a tab's feature publishes them, and the screens that
// hold the queue column, the diff viewer and the commit box follow, so no tab
// asks the workbench around it.

#include <string>

#include "views/session/workbench_tab.h"

namespace larkspire::views::session {

// The window turned to a workbench tab of a shown, opened repository
// (showWorkbenchTab, the workbench's tab bar): the feature that lists the
// tab loads what it owes. 0 Files, 1 Changes, 2 History, 3 Branches,
// 4 Stashes.
struct TabTurned {
  WorkbenchTab tab = WorkbenchTab::Files;
};

// A status read of the shown repository was asked for (refreshGit), before
// it starts or is folded into the one running: the checks that follow every
// read of the status run now.
struct StatusReadAsked {};

// A remembered repository is opened again on its Changes tab: the change it
// had selected (empty for none) is selected once the next status lands.
struct ChangeToReselect {
  std::string path;
};

// A remembered repository was shown again (restoreRepoRecord), after every
// feature's share was restored: the tab it showed and the change selected
// there when it was left (empty for none).
struct RecordRestored {
  WorkbenchTab tab = WorkbenchTab::Files;
  std::string selectedPath;
};

// A choice was made in a list the queue column shows (a commit, a branch, a
// stash, a file): in the compact layout the drawer that holds it closes.
struct QueueChoiceMade {};

// A screen offers a message for the commit box (the AI's draft used, the
// message of a commit undone): the box takes it, with onlyIfBlank only while
// it is blank.
struct CommitMessageOffered {
  std::string message;
  bool onlyIfBlank = false;
};

// A changed file's diff was asked for from another screen (a path relative
// to the top level, on its staged or unstaged side): the Changes tab shows it.
struct ChangeDiffWanted {
  std::string path;
  bool staged = false;
};

}  // namespace larkspire::views::session

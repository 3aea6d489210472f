#pragma once

// The commands one part of a window runs in a feature it does not own: the
// menus, the chrome, the error banner, the frame step and the other features
// name a command, and the feature that owns it registers its handler when
// the window's view state is built. A command nobody registered does
// nothing.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace larkspire::views {

enum class Command {
  // the shown repository's loads
  ReloadHistory,
  ReloadBranches,
  ReloadStashes,
  ReloadWorktrees,
  ReloadRemotes,
  RebuildChangeRows,  // the change list again from the last status, without reading it
  ReselectChange,     // target: a changed path the change list selects once the next status lands
  // synchronisation
  Fetch,  // target: the remote; empty for the default one
  Pull,
  Push,         // the current branch with every option off
  PushTags,     // through the preflight; target: the remote; option: the tag, empty for all
  FetchTags,    // target: the remote; empty for every remote
  PruneRemote,  // target: the remote
  OpenPullFrom,
  OpenPushAs,
  PushToRemote,      // target: the remote; the current branch with every option off
  AutoFetch,         // every frame: a due automatic fetch
  ArmAutoFetchWake,  // plan the next automatic fetch from the interval
  ReplanAutoFetch,   // the interval changed: drop a wake armed for the old one, plan afresh
  // branches
  SwitchBranch,  // target: the branch
  CreateBranch,
  CompareBranchWithCurrent,  // target: the branch
  OpenBranchOnRemote,        // target: the branch's name on its remote
  CopyBranchLink,            // target: the branch's name on its remote
  OpenPullRequestForBranch,  // target: the local branch
  // discarding
  DiscardSelected,
  DiscardFile,  // target: the path
  DiscardUnstaged,
  DiscardDiffSelection,
  // stashes
  StashFile,  // target: the path
  StashSelectedHunks,
  RestoreStashFile,      // target: the stash; option: the path; after a confirmation
  RestoreStashFiles,     // target: the stash; list: the paths; after a confirmation
  StashFilesRestored,    // files of the shown stash were restored: the detail's ticks are spent
  StashMessageFromForm,  // the create form's typed message, if any, names the stash asked about
  SelectStashOnReload,   // target: the stash the list's next load selects
  FilterStashes,         // target: the stash list's filter text
  // the commit box
  SwapCommitDraft,   // target: the repository key whose draft it shows; empty: file it and empty it
  SetCommitMessage,  // target: the message; option "if-blank": only into a blank box
  // history and blame
  UndoCommit,              // the commit bar's undo of the commit it just made
  CommitPushed,            // a push took the last commit: the commit bar drops its undo
  ReconcileHistoryBranch,  // after a branch load: drop a history filter on a branch now gone
  FileHistory,             // target: the path
  FilterHistory,           // target: the history list's search text; the list is read again
  Blame,                   // target: the path; option: the revision, empty for the working tree
  ShowCommit,              // target: the commit, shown selected in the history tab
  OpenHistoryCommit,       // number: the index in the loaded history, selected in its tab
  CompareRange,            // list: base, its label, other, its label, the path to select
  ClearCommitSelection,    // the history's selected commits were rewritten: select none
  ViewCommitFile,          // target: the commit or stash; option: the path, previewed
  // what a commit's menus ask of the features that own the action
  CreateBranchFrom,   // target: the start point
  RestoreCommitFile,  // target: the commit; option: the path; asks first
  RewordCommit,       // target: the commit; option: its subject
  InteractiveRebase,  // list: the parents of the oldest commit rebased; asks first
  StartBisect,        // target: the bad commit; asks first
  BisectMark,         // target: the commit; option: "good" or "bad"
  // the operation in progress
  ContinueOperation,
  // conflicts
  AdjacentConflict,  // number: +1 or -1
  // recovery
  LockRecovery,
  BatchRetry,
  RestoreLastSnapshot,
  SnapshotsRestored,  // list: the IDs of snapshots that came back (what they undid is undone)
  // worktrees
  Worktrees,
  WorktreeAtCommit,  // target: the start point
  OpenWorktreeTab,   // target: a worktree's folder, opened as a repository tab
  // layout
  CloseQueueDrawer,  // a choice in the queue column closes it in the compact layout
  // the compact layout's list button: the drawer opens, closing the AI rail, or closes
  ToggleQueueDrawer,
  HideQueueDrawer,  // the AI rail opened: the drawer closes in every layout
  // the workbench's diff viewer
  ShowChangeDiff,    // target: a path relative to the top level; number: 1 for the staged side
  ToggleDiffWrap,    // wrap the long lines of the diffs and the previews, or stop
  OpenMarkdownLink,  // target: a link of a rendered Markdown document; opened when allowed
  // settings
  SettingsReset,  // the settings were reset to their defaults: the layout takes their sizes
  SetLanguage,    // target: the language tag; empty follows the system
};

// What a command acts on; each command reads the fields its comment names.
struct CommandArgs {
  std::string target{};  // a path, a branch or a remote
  std::string option{};  // a second word: a side, a revision
  std::vector<std::string> list{};
  int64_t number = 0;
};

class Commands {
 public:
  using Handler = std::function<void(const CommandArgs&)>;

  // Registers the handler of a command, replacing an earlier one; an empty
  // handler takes the command's registration away.
  void add(Command command, Handler handler);
  bool has(Command command) const;
  // Runs the command's handler; false, and nothing done, when none is
  // registered.
  bool run(Command command, const CommandArgs& args = {}) const;

 private:
  std::map<Command, Handler> handlers_;
};

}  // namespace larkspire::views

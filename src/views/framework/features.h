#pragma once

// Which screens have landed. A built feature registers its commands and
// confirmation operations when the window's state is built (commands.h,
// confirm.h); a menu item, toolbar button or popover row whose command opens
// or runs a screen that is not built yet is shown disabled rather than doing
// nothing when clicked. Each screen flips its entry here when it lands.

namespace larkspire::views {

enum class Feature {
  OpenRepo,           // the folder dialog, openRepo and closing a repository
  Recent,             // the recent repositories: Open Recent, Clear Recent
  Clone,              // the clone dialog
  NewRepository,      // the new-repository dialog
  Bundles,            // export and import of bundles
  Patches,            // applying patches and mailboxes
  Palette,            // the command palette
  QuickOpen,          // quick open
  Workspace,          // the workspace page
  Settings,           // the settings window
  Sync,               // fetch, pull, push and their dialogs
  Branches,           // switching branches and the create-branch dialog
  CreateBranch,       // the branch popover's "Create": a branch at HEAD, switched to
  AIRail,             // the AI rail
  LFS,                // pulling Git LFS content
  Batch,              // the interrupted-batch notice
  Diagnostics,        // exporting diagnostics
  Staging,            // staging and unstaging files, hunks and lines
  Discard,            // discarding changes (with their recovery snapshot)
  Stashes,            // creating and applying stashes
  Conflicts,          // the conflict blocks, the whole-file editor, ours / theirs
  ThreeWay,           // the three-way conflict editor
  FileHistory,        // a file's history
  Blame,              // the blame view
  Worktrees,          // the worktree dialog
  Rewrites,           // the rewrite journal
  BranchReview,       // the AI branch review
  StashSelection,     // stashing the chosen hunks of a diff
  SaveDiff,           // saving a file's diff to a patch file
  AIAssist,           // explaining a diff and drafting a commit message
  UndoCommit,         // undoing the last commit
  Recovery,           // the recovery list and restoring a snapshot
  ClearLocks,         // finding and clearing the lock files a crashed git left
  GitOutput,          // the Git command log
  CommitActions,      // checkout of a commit, cherry-pick, revert, squash and undo from the history
  Resets,             // the soft, mixed and hard resets and the reflog
  RestoreFile,        // restoring a file from a commit or a stash
  SplitCommit,        // splitting a commit
  Reword,             // rewording a commit and the interactive rebase
  Bisect,             // starting and marking a bisect
  Tags,               // the tags dialog
  Files,              // the Files tab and its content search
  PullRequests,       // the forge's pull-request list
  Rerere,             // the recorded conflict resolutions
  BisectRun,          // the automated bisect dialog
  LFSPanel,           // the Git LFS patterns and locks
  Submodules,         // the submodules dialog and updating them
  Remotes,            // the remotes dialog
  Hooks,              // the Git hooks dialog
  Sparse,             // the sparse-checkout dialog
  Maintenance,        // the repository health and maintenance dialog
  AIReview,           // the AI review of the changes
  GitConfig,          // the Git configuration view
  PullRequestDetail,  // the detail dialog of one pull request
};

constexpr bool featureReady(Feature f) {
  switch (f) {
    case Feature::OpenRepo:
    case Feature::Recent:
    case Feature::Clone:
    case Feature::NewRepository:
    case Feature::Bundles:
    case Feature::Patches:
    case Feature::Palette:
    case Feature::QuickOpen:
    case Feature::Workspace:
    case Feature::Settings:
    case Feature::Sync:
    case Feature::Branches:
    case Feature::CreateBranch:
    case Feature::LFS:
    case Feature::Batch:
    case Feature::Diagnostics:
    case Feature::Staging:
    case Feature::Discard:
    case Feature::Stashes:
    case Feature::Conflicts:
    case Feature::ThreeWay:
    case Feature::FileHistory:
    case Feature::Blame:
    case Feature::Worktrees:
    case Feature::Rewrites:
    case Feature::StashSelection:
    case Feature::SaveDiff:
    case Feature::UndoCommit:
    case Feature::Recovery:
    case Feature::ClearLocks:
    case Feature::GitOutput:
    case Feature::CommitActions:
    case Feature::Resets:
    case Feature::RestoreFile:
    case Feature::SplitCommit:
    case Feature::Reword:
    case Feature::Bisect:
    case Feature::Tags:
    case Feature::Files:
    case Feature::Rerere:
    case Feature::BisectRun:
    case Feature::LFSPanel:
    case Feature::Submodules:
    case Feature::Remotes:
    case Feature::Hooks:
    case Feature::Sparse:
    case Feature::Maintenance:
    case Feature::GitConfig:
    case Feature::PullRequests:
    case Feature::PullRequestDetail:
    case Feature::AIRail:
    case Feature::AIAssist:
    case Feature::BranchReview:
    case Feature::AIReview:
      return true;
  }
  return false;
}

}  // namespace larkspire::views

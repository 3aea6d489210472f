#pragma once

// The dialog table of a main window and its stacking rule. Each dialog has a
// rank (its place in the table), a test of App that says whether it is open,
// and a close step (what Escape, a backdrop click or its × do). Dialogs are
// stacked by the time they opened, a dialog opened from another lying above
// it; dialogs opening in the same frame follow the table's rank; the agent
// permission and automation approval prompts always lie on top.
//
// The table grows as screens land: each screen registers its dialog here.

#include <functional>
#include <string>
#include <vector>

namespace larkspire::views {

struct App;

enum class DialogID : int {
  Confirm = 3,
  Reflog = 8,
  Recovery = 11,
  Review = 12,
  BranchReview = 13,
  Compare = 18,
  BatchDetails = 20,
  CommitFile = 42,
  ContainingBranches = 43,
  Blame = 50,
  Onboarding = 49,
  CommandPalette = 55,
  QuickOpen = 56,
  Permission = 57,
  MCPApproval = 58,
  BranchCreate = 60,
  BranchRename = 61,
  MergePreview = 62,
  StashBranch = 70,
  StashHunks = 71,
  PushAs = 90,
  PushPreflight = 91,
  PullFrom = 80,
  Reword = 100,
  ConflictBlocks = 130,
  ConflictEditor = 131,
  Rerere = 150,
  Rewrites = 151,
  SplitCommit = 160,
  ThreeWay = 140,
  ConflictAI = 141,
  Clone = 170,
  NewRepository = 171,
  Remotes = 172,
  RemoteRename = 173,
  BundleExport = 210,
  BundleImport = 211,
  BundleImportResult = 212,
  Tags = 180,
  TagRename = 181,
  Worktrees = 190,
  WorktreeRepair = 191,
  Submodules = 195,
  Hooks = 200,
  HookEditor = 201,
  LFSPanel = 220,
  GitConfig = 221,
  Sparse = 222,
  GitOutput = 223,
  Maintenance = 230,
  BisectRun = 231,
  AIExplain = 240,
  WorkspaceBulkResult = 260,
  FilesPath = 250,
  PullRequests = 261,
  CreatePullRequest = 262,
  PullRequestDetail = 263,
};

struct DialogEntry {
  DialogID id;
  bool prompt = false;                     // permission and approval prompts: always on top
  std::function<bool(const App&)> isOpen;  // shown while this holds
  std::function<void(App&)> close;         // clears the open flag and runs the close hook
};

// The table, by rank.
const std::vector<DialogEntry>& dialogTable();
const DialogEntry* dialogEntry(DialogID id);

// The open dialogs, lowest first: those of previous still open keep their
// order, newly opened ones go above them by rank, prompts last.
std::vector<DialogID> stackDialogs(const App& app, const std::vector<DialogID>& previous);

// Closes the top dialog of order (Escape, backdrop, ×); false when none.
bool closeTopDialog(App& app, const std::vector<DialogID>& order);

}  // namespace larkspire::views

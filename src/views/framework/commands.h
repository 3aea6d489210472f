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
  ReloadFiles,  // option "if-unlisted": only when the tree has no listing yet
  // named by the registry's own tests alone: fetching and pulling are asked
  // as sync::Fetch and sync::Pull
  Fetch,
  Pull,
  // history and blame
  // target: the commit; option: its subject, shown until its details load;
  // opens the split composer when the commit can be split
  SplitCommit,
  // what a commit's menus ask of the features that own the action
  SaveCommitPatch,      // target: the commit; option: its short hash
  CopyCommitPatch,      // target: the commit
  CopyRangePatch,       // list: the commits, in list order
  ExportCommitArchive,  // target: the commit; option: its short hash
  SaveCommitFile,       // target: the commit; option: the path
  // conflicts
  ConflictBlocks,       // target: the path
  CloseConflictBlocks,  // close the block resolver and its whole-file editor
  ThreeWay,             // target: the path
  ResolveConflict,      // target: the path; option: "ours", "theirs" or "both"
  Rerere,
  // the AI proposals for the file a conflict view has open
  PrepareConflictAI,  // target: the path a view opens; proposals of another file go
  RecheckConflictAI,  // target: the path whose blocks a view loaded again
  ConflictAIStale,    // target: the path a view's own write changed
  SuggestConflictAI,  // ask the agent about the open view's blocks
  // what the AI proposals ask of the conflict view that has their file open
  AdoptThreeWayWrite,  // the three-way editor takes the session's conflictViewWrite
  AdoptResolverWrite,  // the block resolver takes it; the status is read again
  // tags
  Tags,  // option: the start point of a new tag, empty for HEAD
  // rewrites, review and patches
  Rewrites,
  BranchReview,
  SaveDiff,
  // a collapsed projects rail expands, and stays so
  ExpandRepoRail,
  // the AI assistant
  CancelAITurn,         // stop the running draft or explanation
  UseAISuggestion,      // the draft goes into the commit message box
  DiscardAISuggestion,  // the draft is dropped
  AIExplain,
  AIDraftCommit,
  ToggleAIRail,
  CloseAIRail,       // the queue drawer opened: the rail closes
  ApplyAISettings,   // the window's settings changed: refill the AI form
  SettingsSaved,     // the settings were saved: refill the window's working fields
  SetForgeProvider,  // target: the forge host; option: its provider word, empty to detect it
  // the settings window
  OpenSettings,     // show it (loading the shown repository's identity and signing)
  SettingsTab,      // number: the tab it shows
  SettingsClosed,   // it closed: its revealed secrets go
  DropForgeTokens,  // the forge tokens typed into it go
  ExportNotes,
  // repositories
  OpenRepository,    // target: the folder
  RepoChecks,        // the once-per-repository checks (LFS health, a pending batch discard)
  ForgetRecent,      // target: the path, taken off the recent list
  OpenFailed,        // target: a repository whose open failed; the jumps waiting for it go
  ScanProjects,      // a stale check of the repository catalogue, as the rail makes
  AddProjectFolder,  // pick a folder, add it to the catalogue and open its first repository
  QuickOpen,
  OpenFileAt,  // target: a path relative to the open repository's folder; number: the line
  // target: an absolute path; number: the line; opened in the preferred
  // editor, else with the system's default application
  OpenInEditor,
  NewRepository,
  Clone,
  // the folder dialog; a chosen folder is opened
  ChooseRepository,
  // the shown repository's open stops and nothing is shown (its tab and memory stay)
  CloseRepository,
  // the notice of an interrupted batch: the recovery list opens and the batch's record goes
  AcknowledgeBatch,
  ExportBundle,
  ImportBundle,
  ApplyPatch,
  ApplyClipboardPatch,
  ApplyMailbox,
  // tools
  GitOutput,  // load the Git command log into its dialog
  OpenLogFolder,
  OpenDataFolder,
  ExportDiagnostics,
  RepoDoctor,  // reload the repository doctor's findings when its panel is open
  // submodules and hooks
  Submodules,
  UpdateSubmodules,            // target: the submodule's path; empty for all
  OpenSubmodule,               // target: the submodule's path, shown as the repository
  CopySubmoduleUpdateCommand,  // target: the submodule's path
  Hooks,

  // the administration dialogs
  LFSPatterns,     // the LFS panel, from its patterns entry
  LFSLocks,        // the LFS panel, from its locks entry
  PullLFS,         // download the shown repository's LFS objects
  GitConfig,       // the Git configuration view
  SparseCheckout,  // the sparse-checkout dialog
  Maintenance,     // the repository-health dialog
  BisectRun,       // the automated bisect dialog
  // stop the automated bisect run; its dialog reports the end
  CancelBisectRun,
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

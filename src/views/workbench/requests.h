#pragma once

// What the other parts of a window ask of the workbench: its change list,
// diff viewer, commit box, queue column and the discards and restores it
// confirms.

#include <string>
#include <vector>

namespace larkspire::views::workbench {

// the change list
// The change list again from the last status, without reading it.
struct RebuildChangeRows {};
// A changed path the change list selects once the next status lands.
struct ReselectChange {
  std::string path{};
};

// discarding
struct DiscardSelected {};
struct DiscardFile {
  std::string path{};
};
struct DiscardUnstaged {};
struct DiscardDiffSelection {};

// the partial stash
struct StashSelectedHunks {};

// restoring files, each after a confirmation
struct RestoreStashFile {
  std::string stash{};
  std::string path{};
};
struct RestoreStashFiles {
  std::string stash{};
  std::vector<std::string> paths{};
};
struct RestoreCommitFile {
  std::string commit{};
  std::string path{};
};

// the commit box
// The draft of the repository key is shown; an empty key files the shown
// draft and empties the box.
struct SwapCommitDraft {
  std::string repoKey{};
};
// The message goes into the box; with onlyIfBlank only into a blank one.
struct SetCommitMessage {
  std::string message{};
  bool onlyIfBlank = false;
};
// A push took the last commit: the commit bar drops its undo.
struct CommitPushed {};

// the diff viewer
// The Changes tab shows: what a status applied while it was hidden owes it.
struct LoadOwedChanges {};
// A path relative to the top level, shown on its staged or unstaged side.
struct ShowChangeDiff {
  std::string path{};
  bool staged = false;
};
// Wrap the long lines of the diffs and the previews, or stop.
struct ToggleDiffWrap {};
// A link of a rendered Markdown document; opened when allowed.
struct OpenMarkdownLink {
  std::string url{};
};
enum class Direction { Previous, Next };
// The next or previous conflicted file.
struct AdjacentConflict {
  Direction direction = Direction::Next;
};

// the queue column
// A choice in the queue column closes it in the compact layout.
struct CloseQueueDrawer {};
// The compact layout's list button: the drawer opens, closing the AI rail,
// or closes.
struct ToggleQueueDrawer {};
// The AI rail opened: the drawer closes in every layout.
struct HideQueueDrawer {};

// The settings were reset to their defaults: the layout takes their sizes.
struct SettingsReset {};
// The recovery of the repository's stale Git locks opens.
struct OpenLockRecovery {};

}  // namespace larkspire::views::workbench

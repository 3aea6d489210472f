#pragma once

// What the other parts of a window ask of the workbench: its change list,
// diff viewer, queue column and the discards it confirms. The tabs it holds
// tell it what they need of it through events instead
// (views/session/session_events.h and their own events.h).

#include <string>
#include <vector>

namespace larkspire::views::workbench {

// the change list
// The change list again from the last status, without reading it.
struct RebuildChangeRows {};

// discarding
struct DiscardSelected {};
struct DiscardFile {
  std::string path{};
};
struct DiscardUnstaged {};
struct DiscardDiffSelection {};

// the partial stash
struct StashSelectedHunks {};

// the diff viewer
enum class Direction { Previous, Next };
// The next or previous conflicted file.
struct AdjacentConflict {
  Direction direction = Direction::Next;
};

// the queue column
// The compact layout's list button: the drawer opens, closing the AI rail,
// or closes.
struct ToggleQueueDrawer {};

// The settings were reset to their defaults: the layout takes their sizes.
struct SettingsReset {};
// The recovery of the repository's stale Git locks opens.
struct OpenLockRecovery {};

}  // namespace larkspire::views::workbench

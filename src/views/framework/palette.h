#pragma once

// The records the command palette lists: every screen that contributes
// commands (the repository rail's entries, the palette's own table) builds
// them, and the palette groups, filters and runs them.

#include <cstdint>
#include <functional>
#include <string>

namespace larkspire::views {

// The palette's groups, shown in this numeric order.
enum class paletteGroup : uint8_t { Repository, Git, Branch, Stash, View, AI, Preferences };

// The icon beside a command, drawn by the widgets from the icon set.
enum class PaletteIcon {
  None,  // the widgets draw a small star glyph instead
  Folder,
  Download,
  Plus,
  Window,
  Clock,
  Branch,
  Refresh,
  Check,
  Trash,
  Upload,
  Play,
  Forward,
  Stop,
  Merge,
  Tag,
  Cloud,
  History,
  Shield,
  Layers,
  Archive,
  Search,
  File,
  Terminal,
  Sparkle,
  Settings,
  Globe,
  Sun,
  Undo,
};

// One entry of the palette. A command without run is disabled; one that
// carries a reason never has a run.
struct paletteCommand {
  paletteGroup group = paletteGroup::Repository;
  std::string label;   // the visible name and the entry's identity
  std::string hint;    // a shortcut or a path; may be empty
  std::string reason;  // why the command is unavailable; may be empty
  PaletteIcon icon = PaletteIcon::None;
  std::function<void()> run;
};

}  // namespace larkspire::views

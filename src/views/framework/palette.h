#pragma once

// The records the command palette lists. Each feature registers a source
// that adds its commands for the window's state of the moment; the palette
// takes the union of the sources, then groups, filters and runs them.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// A shortcut hint for the palette, written for the running system.
std::string paletteKeys(const std::vector<std::string>& symbols);

// The commands one layout of the palette collects, in order.
class PaletteTable {
 public:
  explicit PaletteTable(std::string query = {}) : query_(std::move(query)) {}
  // The query the palette is laid out for, as typed.
  const std::string& query() const { return query_; }
  paletteCommand& add(paletteGroup group, std::string label, PaletteIcon icon,
                      std::function<void()> run = {}, std::string hint = {});
  paletteCommand& add(paletteCommand cmd);
  // Disables a command with the reason shown in its place.
  static void refuse(paletteCommand& cmd, std::string reason);
  std::vector<paletteCommand> take() { return std::move(out_); }

 private:
  std::string query_;
  std::vector<paletteCommand> out_;
};

// The palette's sources. A source adds its commands when the palette is laid
// out; its rank fixes where they stand among the others', so the order never
// depends on the order the features register in. Ranks are spaced by ten; a
// new source takes a free number between the neighbours it belongs between.
class PaletteSources {
 public:
  using Source = std::function<void(PaletteTable&)>;
  void add(int rank, Source source);
  // The commands for the query the palette is laid out for.
  std::vector<paletteCommand> build(std::string query = {}) const;

 private:
  std::vector<std::pair<int, Source>> sources_;  // by rank; equal ranks keep their order
};

}  // namespace larkspire::views

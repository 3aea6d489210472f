/*
 * Collects the palette's commands: build() passes one fresh PaletteTable through the sources in
 * rank order, then moves the collected entries out.
 */
#include "views/framework/palette.h"

#include <algorithm>

#include "views/framework/format.h"

namespace larkspire::views {

std::string paletteKeys(const std::vector<std::string>& symbols) {
  return shortcutFor(runningSystem(), symbols);
}

paletteCommand& PaletteTable::add(paletteGroup group, std::string label, PaletteIcon icon,
                                  std::function<void()> run, std::string hint) {
  out_.push_back(
      paletteCommand{group, std::move(label), std::move(hint), {}, icon, std::move(run)});
  // Good only until the next add, which may move the entries as the vector grows.
  return out_.back();
}

paletteCommand& PaletteTable::add(paletteCommand cmd) {
  out_.push_back(std::move(cmd));
  return out_.back();
}

void PaletteTable::refuse(paletteCommand& cmd, std::string reason) {
  cmd.reason = std::move(reason);
  cmd.run = nullptr;
}

void PaletteSources::add(int rank, Source source) {
  // Finds the place after entries of equal rank: with 100 and 200 present, another 100 goes
  // between them.
  auto at = std::upper_bound(sources_.begin(), sources_.end(), rank,
                             [](int r, const auto& entry) { return r < entry.first; });
  sources_.insert(at, {rank, std::move(source)});
}

std::vector<paletteCommand> PaletteSources::build(std::string query) const {
  PaletteTable table(std::move(query));
  for (const auto& [rank, source] : sources_) source(table);
  return table.take();
}

}  // namespace larkspire::views

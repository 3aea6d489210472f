/*
 * Keeps a window's dialogs sorted by rank and works out their stack from which of them are open
 * now. stackDialogs takes the previous stack and returns the next one, lowest first;
 * closeTopDialog takes such a stack and closes its last dialog. The caller holds the stack, and
 * its ids are looked up in the table again at each use.
 */
#include "views/framework/dialogs.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "views/framework/framework_part.h"

namespace larkspire::views {

void DialogTable::add(DialogEntry entry) {
  // Two owners chose one name: the second would silently take the first's
  // place, so the window is not built.
  if (find(entry.id)) {
    throw std::logic_error("dialog registered twice: " + std::string(entry.id.name));
  }
  // upper_bound lands after equal ranks: adding a second 20 to ranks 10, 20, 30 puts it between 20
  // and 30.
  auto at = std::upper_bound(entries_.begin(), entries_.end(), entry.rank,
                             [](int rank, const DialogEntry& e) { return rank < e.rank; });
  entries_.insert(at, std::move(entry));
}

const DialogEntry* DialogTable::find(DialogID id) const {
  for (const auto& e : entries_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

const DialogEntry* dialogEntry(const FrameworkPart& fw, DialogID id) {
  return fw.dialogTable.find(id);
}

std::vector<DialogID> stackDialogs(const FrameworkPart& fw, const std::vector<DialogID>& previous) {
  auto isOpen = [](const DialogEntry* e) { return e && e->isOpen(); };
  std::vector<DialogID> out;
  // Two passes: ordinary dialogs, then the prompts above them all.
  for (bool prompts : {false, true}) {
    // Going through previous first keeps the order of opening; an id listed twice there is taken
    // once.
    for (DialogID id : previous) {
      const DialogEntry* e = dialogEntry(fw, id);
      if (isOpen(e) && e->prompt == prompts && std::find(out.begin(), out.end(), id) == out.end()) {
        out.push_back(id);
      }
    }
    for (const auto& e : fw.dialogTable.entries()) {
      if (e.prompt == prompts && e.isOpen() &&
          std::find(out.begin(), out.end(), e.id) == out.end()) {
        out.push_back(e.id);
      }
    }
  }
  return out;
}

bool closeTopDialog(FrameworkPart& fw, const std::vector<DialogID>& order) {
  if (order.empty()) return false;
  const DialogEntry* e = dialogEntry(fw, order.back());
  if (!e) return false;
  e->close();
  fw.refresh();
  return true;
}

}  // namespace larkspire::views

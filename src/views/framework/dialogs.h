#pragma once

// The dialog table of a main window and its stacking rule. Each dialog has a
// rank, a test of the window's state that says whether it is open, and a
// close step (what Escape, a backdrop click or its × do). Dialogs are stacked
// by the time they opened, a dialog opened from another lying above it; dialogs
// opening in the same frame follow the rank; the agent permission and
// automation approval prompts always lie on top.
//
// The feature owning a dialog registers its entry in the framework's
// dialogTable from its registerX; two owners choosing one id fail there. The
// rank is explicit, so the stacking never depends on the order the features
// register in; ranks are spaced by ten and a new dialog takes a free number
// between the neighbours it must lie between. The framework's confirmation
// (1000) lies above every feature's dialog, the prompts (1010, 1020) form their
// own band.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "views/framework/handle.h"

namespace larkspire::views {

struct FrameworkPart;

// A dialog's identity: the feature owning the dialog declares it beside its
// part (in its requests.h when other features name it).
using DialogID = Handle<struct DialogTag>;

// The framework's own dialogs.
inline constexpr DialogID kConfirmDialog{"Confirm"};
inline constexpr DialogID kPermissionDialog{"Permission"};
inline constexpr DialogID kMCPApprovalDialog{"MCPApproval"};

struct DialogEntry {
  DialogID id;
  int rank = 0;                  // same-frame openings: the lower rank lies below
  bool prompt = false;           // permission and approval prompts: always on top
  std::function<bool()> isOpen;  // shown while this holds
  std::function<void()> close;   // clears the open flag and runs the close hook
};

// The entries the features registered when the window's view state was built.
class DialogTable {
 public:
  // Adds the dialog's entry; equal ranks keep the order they were added in.
  // An id added twice (two owners chose one name) throws std::logic_error.
  void add(DialogEntry entry);
  // An ordinary dialog (not a prompt).
  void add(DialogID id, int rank, std::function<bool()> isOpen, std::function<void()> close) {
    add(DialogEntry{id, rank, false, std::move(isOpen), std::move(close)});
  }
  const DialogEntry* find(DialogID id) const;
  // By rank.
  const std::vector<DialogEntry>& entries() const { return entries_; }

 private:
  std::vector<DialogEntry> entries_;
};

const DialogEntry* dialogEntry(const FrameworkPart& fw, DialogID id);

// The open dialogs, lowest first: those of previous still open keep their
// order, newly opened ones go above them by rank, prompts last.
std::vector<DialogID> stackDialogs(const FrameworkPart& fw, const std::vector<DialogID>& previous);

// Closes the top dialog of order (Escape, backdrop, ×); false when none.
bool closeTopDialog(FrameworkPart& fw, const std::vector<DialogID>& order);

}  // namespace larkspire::views

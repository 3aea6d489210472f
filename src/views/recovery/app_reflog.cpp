// The reflog screen and the soft, mixed and hard resets it and the history's
// menus ask for, each after its confirmation.

#include <algorithm>
#include <memory>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/recovery/confirms.h"
#include "views/recovery/recovery_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The revision a reset confirmation names: trimmed, at most 12 characters.
std::string reflogResetRevision(const std::string& revision) {
  const std::string_view t = base::TrimSpace(revision);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

}  // namespace

// The redraw comes before the load, so the screen appears at once, with any entries from an
// earlier load and no row selected.
void RecoveryPart::openReflog() {
  if (!session().gitRepo || !session().services().History()) return;
  reflogOpen = true;
  gitReflogSelected = -1;
  gitReflogSearch.clear();
  session().refresh();
  reloadReflog();
}

// Asks for at most 40 entries. A failed load is reported and leaves the entries and the selection
// as they were.
void RecoveryPart::reloadReflog() {
  if (!session().gitRepo || !session().services().History()) return;
  auto history = session().services().History();
  // Copied, because the worker must keep asking about this repository even if the window switches
  // to another.
  const std::string repoID = session().gitRepo->ID;
  // The entries shown before stay until the load ends.
  gitReflogLoad.start(
      session(), "git.reflog", TaskKind::Normal, repoID,
      [history, repoID](const base::Context& ctx) { return history->Reflog(ctx, repoID, 40); },
      [this](base::Result<std::vector<model::ReflogEntry>> got) {
        if (!got) {
          session().reportError(got.error());
          session().refresh();
          return;
        }
        gitReflog = std::move(*got);
        // Goes up with every change of gitReflog, as it does where closeRecoveryOverlays empties
        // the list.
        ++gitReflogRevision;
        // Every successful load goes back to the first shown row, or to -1 if the search matches
        // nothing. The row is not carried over, since a new reflog entry shifts the older ones
        // down.
        gitReflogSelected = filteredReflogIndexes().empty() ? -1 : 0;
        session().refresh();
      });
}

// Hides the screen without cancelling a running load, whose result is still stored.
void RecoveryPart::closeReflog() {
  reflogOpen = false;
  session().refresh();
}

// Gives positions in gitReflog in the order the rows are shown. gitReflogSelected counts in these
// rows, so it must go through this list before it is used on gitReflog.
std::vector<int> RecoveryPart::filteredReflogIndexes() const {
  return filterReflogIndexes(gitReflog, gitReflogSearch);
}

// With {0, 3, 7} shown, row 2 returns a copy of gitReflog[7]. A row of -1 or 3 returns nothing.
std::optional<model::ReflogEntry> RecoveryPart::selectedReflogEntry() const {
  const std::vector<int> shown = filteredReflogIndexes();
  if (gitReflogSelected < 0 || gitReflogSelected >= static_cast<int>(shown.size())) {
    return std::nullopt;
  }
  return gitReflog[shown[gitReflogSelected]];
}

// Selecting the current row again does nothing, which spares a redraw.
void RecoveryPart::selectReflogRow(int row) {
  if (row == gitReflogSelected) return;
  gitReflogSelected = row;
  session().refresh();
}

void RecoveryPart::setReflogSearch(std::string text) {
  if (text == gitReflogSearch) return;
  gitReflogSearch = std::move(text);
  const int shown = static_cast<int>(filteredReflogIndexes().size());
  // Clamps to the last match: row 4 with two matches becomes row 1, and with none becomes -1. A
  // selection of -1 stays -1.
  gitReflogSelected = std::min(gitReflogSelected, shown - 1);
  session().refresh();
}

// Only asks; resetSoftTo does the reset. A 40-digit hash reaches the confirmation as its first 12
// digits, and a revision of nothing but spaces asks nothing.
void RecoveryPart::requestSoftReset(const std::string& revision) {
  const std::string rev = reflogResetRevision(revision);
  if (rev.empty()) return;
  session().requestConfirm(recovery::ConfirmReflogSoftReset{rev});
}

void RecoveryPart::requestMixedReset(const std::string& revision) {
  const std::string rev = reflogResetRevision(revision);
  if (rev.empty()) return;
  session().requestConfirm(recovery::ConfirmHistoryMixedReset{rev});
}

void RecoveryPart::requestHardReset(const std::string& revision) {
  const std::string rev = reflogResetRevision(revision);
  if (rev.empty()) return;
  session().requestConfirm(recovery::ConfirmHistoryHardReset{rev});
}

// Prefers the entry's short hash and falls back to the full one. The text goes into the
// confirmation as it stands; trimming serves only to detect a blank one.
void RecoveryPart::requestReflogSoftReset(const model::ReflogEntry& entry) {
  const std::string rev = entry.Short.empty() ? entry.Hash : entry.Short;
  if (base::TrimSpace(rev).empty()) return;
  session().requestConfirm(recovery::ConfirmReflogSoftReset{rev});
}

// Copies the full hash, not the short one the reset confirmation prefers.
void RecoveryPart::copyReflogHash(const model::ReflogEntry& entry) {
  if (entry.Hash.empty()) return;
  session().copyToClipboard(entry.Hash);
}

// Moves the branch without touching index or files, so there is no snapshot to keep and no undo
// target to set.
void RecoveryPart::resetSoftTo(const std::string& revision) {
  if (!session().gitRepo || base::TrimSpace(revision).empty() || !session().services().Resets())
    return;
  auto resets = session().services().Resets();
  const std::string repoID = session().gitRepo->ID;
  session().background(
      "git.reset.soft", TaskKind::Normal,
      [resets, repoID, revision](const base::Context& ctx) {
        return resets->ResetSoft(ctx, repoID, revision);
      },
      [this, revision](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        // Closed only on success; after an error the reflog stays open so another entry can be
        // chosen.
        reflogOpen = false;
        session().ShowToast(L::WorkbenchReflogDone(revision));
        // Only refs are named, because a soft reset changes neither the index nor the working
        // tree.
        session().repoWritten({.refs = true});
      });
}

// Resets the branch and the index and keeps the files. The service returns a snapshot taken for
// the reset, which becomes the undo target.
void RecoveryPart::resetMixedTo(const std::string& revision) {
  if (!session().gitRepo || base::TrimSpace(revision).empty() || !session().services().Resets())
    return;
  auto resets = session().services().Resets();
  const std::string repoID = session().gitRepo->ID;
  // Carries the snapshot from the worker to the completion, which is handed only an error. It is
  // filled only on success, so it must not be read before the error check.
  auto saved = std::make_shared<model::Snapshot>();
  session().background(
      "git.reset.mixed", TaskKind::Normal,
      [resets, repoID, revision, saved](const base::Context& ctx) -> base::Err {
        auto snap = resets->ResetMixed(ctx, repoID, revision);
        if (!snap) return snap.error();
        *saved = std::move(*snap);
        return nullptr;
      },
      [this, repoID, revision, saved](const base::Err& err) {
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        // The index the reset dropped can be put back, like any other
        // destructive action (only in the repository it ran in).
        session().setUndoTarget(repoID, {*saved});
        session().ShowToast(L::WorkbenchMixedResetDone(revision));
        // The working tree is left out, as a mixed reset does not write files.
        session().repoWritten({.refs = true, .index = true});
      });
}

// Works like the mixed reset but also overwrites tracked files, so the returned snapshot is what
// an undo relies on.
void RecoveryPart::resetHardTo(const std::string& revision) {
  if (!session().gitRepo || base::TrimSpace(revision).empty() || !session().services().Resets())
    return;
  auto resets = session().services().Resets();
  const std::string repoID = session().gitRepo->ID;
  auto saved = std::make_shared<model::Snapshot>();
  session().background(
      "git.reset.hard", TaskKind::Normal,
      [resets, repoID, revision, saved](const base::Context& ctx) -> base::Err {
        auto snap = resets->ResetHard(ctx, repoID, revision);
        if (!snap) return snap.error();
        *saved = std::move(*snap);
        return nullptr;
      },
      [this, repoID, revision, saved](const base::Err& err) {
        // A result for a repository no longer shown changes nothing here.
        if (!session().gitRepo || session().gitRepo->ID != repoID) return;
        if (err) {
          session().reportError(err);
          session().refresh();
          return;
        }
        session().clearError();
        session().setUndoTarget(repoID, {*saved});
        session().ShowToast(L::WorkbenchHardResetDone(revision));
        // All three are named because a hard reset moves the branch and rewrites both the index
        // and the files.
        session().repoWritten({.refs = true, .index = true, .worktree = true});
      });
}

}  // namespace larkspire::views

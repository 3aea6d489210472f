/*
 * Wires the bulk-run feature into the session's tables: banner buttons, palette commands,
 * confirmations and the result dialog. A confirmation takes two entries under one type, its texts
 * from addConfirmRows and the operation run on acceptance from registerBatch. A retry passes from
 * the banner button through the batch::Retry request to prepareBatchRetry, then through its
 * confirmation to retryBatchFailed. The entries keep references to the part and its session, so
 * both must outlive the tables.
 */
#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/batch/batch_part.h"
#include "views/batch/confirms.h"
#include "views/batch/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<batch::ConfirmRetryBatchLocks>(
      {C::Warning, true, []() { return L::WorkbenchBatchRetryTitle(); },
       [&s]() {
         // Without an outcome the count falls back to 0.
         std::string failed =
             confirmCount(s.gitBatchOutcome() ? s.gitBatchOutcome()->Failed.size() : 0);
         // Read without a check, so this text may be asked for only while this kind of
         // confirmation is pending.
         const auto& locks = s.confirming<batch::ConfirmRetryBatchLocks>()->locks;
         // With 2 failed paths and no locks the text takes just the 2; with 3 locks it takes both
         // counts, locks first.
         if (locks.empty()) return L::WorkbenchBatchRetryNoLocks(failed);
         return L::WorkbenchBatchRetryMessage(confirmCount(locks.size()), failed);
       },
       [&s]() { return lockNote(s.confirming<batch::ConfirmRetryBatchLocks>()->locks); },
       []() { return L::WorkbenchBatchRetryAction(); }});
  s.confirmRows.add<batch::ConfirmCleanUntracked>(
      {C::Trash, true, []() { return L::WorkbenchCleanUntrackedTitle(); },
       []() { return L::WorkbenchCleanUntrackedMessage(); },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchCleanUntracked(); }});
  s.confirmRows.add<batch::ConfirmDeleteMergedBranches>(
      {C::Trash, true, []() { return L::WorkbenchDeleteMergedTitle(); },
       []() { return L::WorkbenchDeleteMergedMessage(); },
       []() { return L::WorkbenchDeleteMergedNote(); },
       []() { return L::WorkbenchDeleteMerged(); }});
}

}  // namespace

void registerBatch(BatchPart& part) {
  SessionPart& s = part.session();
  // The banner of a bulk run: retry after clearing locks, and its details.
  s.bannerRows.add(360, {kBatchFixLocksAction, &locales::WorkbenchBatchFixLocks,
                         [&s] {
                           // The outcome is tested before its lock flag is read. A batch banner
                           // whose outcome is not Locked keeps only the details button.
                           return s.errorBanner().GitBatchBanner && s.gitBatchOutcome() &&
                                  s.gitBatchOutcome()->Locked;
                         },
                         s.requests.asker(batch::Retry{})});
  s.bannerRows.add(370, {kBatchDetailsAction, &locales::WorkbenchBatchDetails,
                         [&s] { return s.errorBanner().GitBatchBanner; },
                         [&s] {
                           s.openBatchDetails();
                           s.refresh();
                         }});
  s.paletteSources.add(330, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchCleanUntracked(), PaletteIcon::Trash,
                    [&part] { part.requestCleanUntracked(); });
    // A missing status counts as no untracked file, so the command stays listed but is refused
    // with a reason.
    const bool untracked =
        s.gitStatus && std::any_of(s.gitStatus->Changes.begin(), s.gitStatus->Changes.end(),
                                   [](const model::Change& ch) { return ch.Untracked; });
    if (!untracked) PaletteTable::refuse(c, locales::WorkbenchNoUntracked());
  });
  s.paletteSources.add(410, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    // Listed for any open repository; whether there is something to ask about is left to
    // requestDeleteMergedBranches.
    t.add(paletteGroup::Branch, locales::WorkbenchDeleteMerged(), PaletteIcon::Trash,
          [&part] { part.requestDeleteMergedBranches(); });
  });
  // the report of a batch run in the repository left
  s.repoEvents.onClosed([&s] { s.forgetBatch(); });
  // the batch result's retry, from its dialog and the batch error banner
  s.requests.handle<batch::Retry>([&part](const batch::Retry&) { part.prepareBatchRetry(); });
  addConfirmRows(s);
  s.confirmActions.add<batch::ConfirmRetryBatchLocks>(
      [&part](const batch::ConfirmRetryBatchLocks&) { part.retryBatchFailed(); });

  // housekeeping
  s.confirmActions.add<batch::ConfirmCleanUntracked>(
      [&part](const batch::ConfirmCleanUntracked&) { part.runCleanUntracked(); });
  s.confirmActions.add<batch::ConfirmDeleteMergedBranches>(
      [&part](const batch::ConfirmDeleteMergedBranches&) { part.deleteMergedBranches(); });

  // The open flag alone is not enough: without an outcome the dialog counts as closed.
  s.dialogTable.add(
      kBatchDetailsDialog, 80, [&s]() { return s.gitBatchOpen() && s.gitBatchOutcome(); },
      [&s]() { s.closeBatchDetails(); });
}

}  // namespace larkspire::views

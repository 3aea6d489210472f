#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/lists.h"
#include "views/history/history_memory.h"
#include "views/history/history_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(HistoryPart& part, SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add(
      {"squash-commits", C::Warning, true, []() { return L::WorkbenchSquashCommitsTitle(); },
       [&s]() {
         return L::WorkbenchSquashCommitsMessage(confirmCount(s.confirmDiscardPaths.size()));
       },
       []() { return L::WorkbenchSquashCommitsNote(); },
       []() { return L::WorkbenchSquashCommitsAction(); }});
  s.confirmRows.add({"undo-commit", C::Undo, true, []() { return L::WorkbenchUndoCommitTitle(); },
                     [&part, &s]() {
                       if (!part.confirmCommitSubject.empty()) {
                         return L::WorkbenchUndoCommitMessageSubject(
                             s.confirmResetHash, part.confirmCommitSubject, branchLabel(s));
                       }
                       return L::WorkbenchUndoCommitMessage(s.confirmResetHash, branchLabel(s));
                     },
                     [&s]() {
                       // A commit that is already on the upstream needs a force push after.
                       std::string upstream = confirmUpstream(s);
                       if (!upstream.empty() && s.gitStatus->Ahead == 0) {
                         return L::WorkbenchUndoCommitPushedNote(upstream);
                       }
                       return L::WorkbenchUndoCommitNote();
                     },
                     []() { return L::WorkbenchUndoCommitConfirm(); }});
  s.confirmRows.add({"checkout-detach", C::Branch, true,
                     []() { return L::WorkbenchCheckoutDetachTitle(); },
                     [&s]() { return L::WorkbenchCheckoutDetachMessage(s.confirmResetHash); },
                     []() { return L::WorkbenchCheckoutDetachNote(); },
                     []() { return L::WorkbenchCheckoutDetachConfirm(); }});
}

}  // namespace

void registerHistory(HistoryPart& part) {
  SessionPart& s = part.session();
  bindRows(
      part.gitCommitList, part.gitHistory, part.gitCommitSelected, &part.gitCommitSelection,
      [](const HistoryRow& c) { return c.hash(); },
      [](const HistoryRow& c) { return c.subject(); });
  bindRows(
      part.compareList, part.compareFiles, part.compareSelected, nullptr,
      [](const model::CommitCompareFile& f) { return f.Path; },
      [](const model::CommitCompareFile& f) {
        return f.Status.empty() ? f.Path : f.Status + " " + f.Path;
      });
  // Undoing the last commit, refused where there is none to undo.
  s.paletteSources.add(210, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    const std::string head =
        s.gitStatus ? std::string(base::TrimSpace(s.gitStatus->Head)) : std::string();
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchUndoCommit(), PaletteIcon::Undo,
                    [&part, head] { part.requestUndoCommit(head, {}, {}); });
    if (shownRepoBare(s)) {
      PaletteTable::refuse(c, locales::ErrorsGitBare());
    } else if (shownRepoUnborn(s) || head.empty()) {
      PaletteTable::refuse(c, locales::WorkbenchUndoCommitUnavailable());
    } else if (operationInProgress(s)) {
      PaletteTable::refuse(c, locales::WorkbenchOperationBusy());
    }
  });
  registerHistoryMemory(part);
  s.repoEvents.onClosed([&part] {
    part.closeBlameAndCompare();
    // The list and the commit detail belong to the repository left (the
    // filters stay); a first page still running finishes into its
    // repository's memory. The next repository's list is awaited: one
    // brought back from the memory restores its own state.
    part.gitHistoryLoadingMore = part.gitHistoryLoadMoreFailed = false;
    part.gitHistoryLoad.outdate();
    part.gitHistoryMoreLoad.cancel();
    part.gitHistoryFocus.clear();
    part.gitHistory.clear();
    ++part.gitHistoryRevision;
    part.gitHistoryLoaded = false;
    part.gitHistoryPath.clear();
    part.gitHistoryRef.clear();
    part.gitHistoryBranch.clear();
    part.gitHistoryBranchLabel.clear();
    part.gitHistoryHasMore = false;
    part.resetCommitDetail();  // its loads, signature and dialogs too
    part.gitCommitSelection.clear();
    part.gitCommitSelected = -1;
    part.gitHistoryReloading = true;
  });
  // The list draws the refs beside its commits: it follows every move.
  s.repoEvents.onChanged([&part](const model::RepoChange& change) {
    if (change.refs) part.reloadHistoryKeepingPlace();
  });
  // the history list
  s.loadedHistory = &part.gitHistory;
  s.commands.add(Command::ReloadHistory, [&part](const CommandArgs&) { part.reloadHistory(); });
  s.commands.add(Command::FilterHistory, [&part, &s](const CommandArgs& a) {
    part.gitHistorySearch = a.target;
    s.runOnShownRepo(Command::ReloadHistory);
  });
  s.historySummary = [&part] {
    return HistorySummary{part.gitHistory.size(), part.gitHistoryLoaded, part.gitHistorySearch};
  };
  // A commit of the loaded list (the AI rail's history block): selected in
  // the History tab, with its details.
  s.commands.add(Command::OpenHistoryCommit, [&part, &s](const CommandArgs& a) {
    if (a.number < 0 || static_cast<size_t>(a.number) >= part.gitHistory.size()) return;
    s.workbenchTab = 2;
    part.gitCommitSelected = static_cast<int>(a.number);
    part.loadCommitDetail(part.gitHistory[static_cast<size_t>(a.number)].hash());
  });
  s.commands.add(Command::ReconcileHistoryBranch,
                 [&part](const CommandArgs&) { part.reconcileHistoryBranchFilter(); });
  s.commands.add(Command::ClearCommitSelection,
                 [&part](const CommandArgs&) { part.gitCommitSelection.clear(); });

  // the commit actions
  addConfirmRows(part, s);
  s.confirmActions.add("squash-commits",
                       [&part, &s]() { part.squashCommits(s.confirmDiscardPaths); });
  s.confirmActions.add("undo-commit", [&part]() { part.undoLastCommit(); });
  s.confirmSubjects.add([&part] { part.confirmCommitSubject.clear(); });
  s.confirmActions.add("checkout-detach",
                       [&part, &s]() { part.checkoutDetached(s.confirmResetHash); });
  s.commands.add(Command::UndoCommit,
                 [&part](const CommandArgs&) { part.requestUndoCommitHead(); });

  // the commit detail and its dialogs (each of the History tab's dialogs
  // stops its load when closed)
  s.commands.add(Command::ViewCommitFile,
                 [&part](const CommandArgs& a) { part.openCommitFile(a.target, a.option); });
  s.dialogTable.add(
      kCommitFileDialog, 60, [&part]() { return part.commitFileOpen; },
      [&part]() { part.closeCommitFile(); });
  s.dialogTable.add(
      kContainingBranchesDialog, 70, [&part]() { return part.containingOpen; },
      [&part]() { part.closeContainingBranches(); });

  // blame and file history
  s.commands.add(Command::FileHistory,
                 [&part](const CommandArgs& a) { part.showFileHistory(a.target); });
  s.commands.add(Command::Blame,
                 [&part](const CommandArgs& a) { part.openBlameRev(a.target, a.option); });
  // The history reload of the tab switch selects the commit's row, if
  // listed, and loads no other detail over it.
  s.commands.add(Command::ShowCommit, [&part, &s](const CommandArgs& a) {
    part.gitHistoryFocus = a.target;
    s.showWorkbenchTab(2);
    part.loadCommitDetail(a.target);
  });
  s.dialogTable.add(
      kBlameDialog, 100, [&part]() { return part.blameOpen; }, [&part]() { part.closeBlame(); });

  // compare
  s.commands.add(Command::CompareBranchWithCurrent,
                 [&part](const CommandArgs& a) { part.compareBranchWithCurrent(a.target); });
  s.commands.add(Command::CompareRange, [&part](const CommandArgs& a) {
    if (a.list.size() != 5) return;
    part.openCompareRange(a.list[0], a.list[1], a.list[2], a.list[3], a.list[4]);
  });
  s.dialogTable.add(
      kCompareDialog, 50, [&part]() { return part.compareOpen; },
      [&part]() { part.closeCompare(); });
}

}  // namespace larkspire::views

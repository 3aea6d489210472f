#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"squash-commits", C::Warning, true,
                       [](const App&) { return L::WorkbenchSquashCommitsTitle(); },
                       [](const App& a) {
                         return L::WorkbenchSquashCommitsMessage(
                             confirmCount(a.confirmDiscardPaths.size()));
                       },
                       [](const App&) { return L::WorkbenchSquashCommitsNote(); },
                       [](const App&) { return L::WorkbenchSquashCommitsAction(); }});
  app.confirmRows.add({"undo-commit", C::Undo, true,
                       [](const App&) { return L::WorkbenchUndoCommitTitle(); },
                       [](const App& a) {
                         if (!a.confirmCommitSubject.empty()) {
                           return L::WorkbenchUndoCommitMessageSubject(
                               a.confirmResetHash, a.confirmCommitSubject, branchLabel(a));
                         }
                         return L::WorkbenchUndoCommitMessage(a.confirmResetHash, branchLabel(a));
                       },
                       [](const App& a) {
                         // A commit that is already on the upstream needs a force push after.
                         std::string upstream = confirmUpstream(a);
                         if (!upstream.empty() && a.gitStatus->Ahead == 0) {
                           return L::WorkbenchUndoCommitPushedNote(upstream);
                         }
                         return L::WorkbenchUndoCommitNote();
                       },
                       [](const App&) { return L::WorkbenchUndoCommitConfirm(); }});
  app.confirmRows.add(
      {"checkout-detach", C::Branch, true,
       [](const App&) { return L::WorkbenchCheckoutDetachTitle(); },
       [](const App& a) { return L::WorkbenchCheckoutDetachMessage(a.confirmResetHash); },
       [](const App&) { return L::WorkbenchCheckoutDetachNote(); },
       [](const App&) { return L::WorkbenchCheckoutDetachConfirm(); }});
}

}  // namespace

void registerHistory(App& app) {
  app.repoEvents.onClosed([&app] { app.closeBlameAndCompare(); });
  // The list draws the refs beside its commits: it follows every move.
  app.repoEvents.onChanged([&app](const model::RepoChange& change) {
    if (change.refs) app.reloadHistoryKeepingPlace();
  });
  // the history list
  app.commands.add(Command::ReloadHistory, [&app](const CommandArgs&) { app.reloadHistory(); });
  app.commands.add(Command::ReconcileHistoryBranch,
                   [&app](const CommandArgs&) { app.reconcileHistoryBranchFilter(); });
  app.commands.add(Command::ClearCommitSelection,
                   [&app](const CommandArgs&) { app.gitCommitSelection.clear(); });

  // the commit actions
  addConfirmRows(app);
  app.confirmActions.add("squash-commits", [](App& a) { a.squashCommits(a.confirmDiscardPaths); });
  app.confirmActions.add("undo-commit", [](App& a) { a.undoLastCommit(); });
  app.confirmActions.add("checkout-detach", [](App& a) { a.checkoutDetached(a.confirmResetHash); });
  app.commands.add(Command::UndoCommit,
                   [&app](const CommandArgs&) { app.requestUndoCommitHead(); });

  // the commit detail and its dialogs (each of the History tab's dialogs
  // stops its load when closed)
  app.commands.add(Command::ViewCommitFile,
                   [&app](const CommandArgs& a) { app.openCommitFile(a.target, a.option); });
  app.dialogTable.add(
      DialogID::CommitFile, 60, [](const App& a) { return a.commitFileOpen; },
      [](App& a) { a.closeCommitFile(); });
  app.dialogTable.add(
      DialogID::ContainingBranches, 70, [](const App& a) { return a.containingOpen; },
      [](App& a) { a.closeContainingBranches(); });

  // blame and file history
  app.commands.add(Command::FileHistory,
                   [&app](const CommandArgs& a) { app.showFileHistory(a.target); });
  app.commands.add(Command::Blame,
                   [&app](const CommandArgs& a) { app.openBlameRev(a.target, a.option); });
  // The history reload of the tab switch selects the commit's row, if
  // listed, and loads no other detail over it.
  app.commands.add(Command::ShowCommit, [&app](const CommandArgs& a) {
    app.gitHistoryFocus = a.target;
    app.showWorkbenchTab(2);
    app.loadCommitDetail(a.target);
  });
  app.dialogTable.add(
      DialogID::Blame, 100, [](const App& a) { return a.blameOpen; },
      [](App& a) { a.closeBlame(); });

  // compare
  app.commands.add(Command::CompareBranchWithCurrent,
                   [&app](const CommandArgs& a) { app.compareBranchWithCurrent(a.target); });
  app.commands.add(Command::CompareRange, [&app](const CommandArgs& a) {
    if (a.list.size() != 5) return;
    app.openCompareRange(a.list[0], a.list[1], a.list[2], a.list[3], a.list[4]);
  });
  app.dialogTable.add(
      DialogID::Compare, 50, [](const App& a) { return a.compareOpen; },
      [](App& a) { a.closeCompare(); });
}

}  // namespace larkspire::views

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/bisectrun/events.h"
#include "views/framework/lists.h"
#include "views/history/confirms.h"
#include "views/history/history_memory.h"
#include "views/history/history_part.h"
#include "views/history/requests.h"
#include "views/operations/events.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<history::ConfirmSquashCommits>(
      {C::Warning, true, []() { return L::WorkbenchSquashCommitsTitle(); },
       [&s]() {
         return L::WorkbenchSquashCommitsMessage(
             confirmCount(s.confirming<history::ConfirmSquashCommits>()->names.size()));
       },
       []() { return L::WorkbenchSquashCommitsNote(); },
       []() { return L::WorkbenchSquashCommitsAction(); }});
  s.confirmRows.add<history::ConfirmUndoCommit>(
      {C::Undo, true, []() { return L::WorkbenchUndoCommitTitle(); },
       [&s]() {
         const auto& c = *s.confirming<history::ConfirmUndoCommit>();
         if (!c.subject.empty()) {
           return L::WorkbenchUndoCommitMessageSubject(c.commit, c.subject, branchLabel(s));
         }
         return L::WorkbenchUndoCommitMessage(c.commit, branchLabel(s));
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
  s.confirmRows.add<history::ConfirmCheckoutDetach>(
      {C::Branch, true, []() { return L::WorkbenchCheckoutDetachTitle(); },
       [&s]() {
         return L::WorkbenchCheckoutDetachMessage(
             s.confirming<history::ConfirmCheckoutDetach>()->commit);
       },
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
    // The list, the commit detail and the search belong to the repository
    // left (the other filters stay); a first page still running finishes
    // into its repository's memory. The next repository's list is awaited: one
    // brought back from the memory restores its own state.
    part.gitHistoryLoadingMore = part.gitHistoryLoadMoreFailed = false;
    part.gitHistoryLoad.outdate();
    part.gitHistoryReadAt = {};
    part.gitHistoryRereadQueued = false;
    part.gitHistoryOwed = false;
    part.gitHistoryMoreLoad.cancel();
    part.gitHistoryFocus.clear();
    part.gitHistory.clear();
    ++part.gitHistoryRevision;
    part.gitHistoryLoaded = false;
    part.gitHistorySearch.clear();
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
    if (change.refs) part.followRefs();
  });
  // the history list
  s.loadedHistory = &part.gitHistory;
  s.requests.handle<history::Reload>([&part](const history::Reload&) {
    part.reloadOwedHistory();
    part.reloadHistory();
  });
  // The tab turned to loads through the request other screens ask.
  s.events.on<session::TabTurned>([&s](const session::TabTurned& t) {
    if (t.tab == WorkbenchTab::History) s.requests.ask(history::Reload{});
  });
  // The banner: a failed load of the list is read again.
  s.bannerRows.add(160, {kRefreshHistoryAction, &locales::WorkbenchRefresh,
                         [&part, &s] { return repoOpen(s) && part.gitHistoryStale; },
                         [&s] { s.askOnShownRepo(history::Reload{}); }});
  s.requests.handle<history::Filter>([&part, &s](const history::Filter& r) {
    part.gitHistorySearch = r.text;
    s.askOnShownRepo(history::Reload{});
  });
  s.historySummary = [&part] {
    return HistorySummary{part.gitHistory.size(), part.gitHistoryLoaded, part.gitHistorySearch};
  };
  // A commit of the loaded list (the AI rail's history block): selected in
  // the History tab, with its details.
  s.requests.handle<history::OpenCommitAt>([&part, &s](const history::OpenCommitAt& r) {
    if (r.index < 0 || static_cast<size_t>(r.index) >= part.gitHistory.size()) return;
    s.selectWorkbenchTab(WorkbenchTab::History);
    part.gitCommitSelected = r.index;
    part.loadCommitDetail(part.gitHistory[static_cast<size_t>(r.index)].hash());
  });
  s.requests.handle<history::ReconcileBranch>(
      [&part](const history::ReconcileBranch&) { part.reconcileHistoryBranchFilter(); });
  s.events.on<operations::CommitsRewritten>(
      [&part](const operations::CommitsRewritten&) { part.gitCommitSelection.clear(); });

  // the commit actions
  addConfirmRows(s);
  s.confirmActions.add<history::ConfirmSquashCommits>(
      [&part](const history::ConfirmSquashCommits& c) { part.squashCommits(c.names); });
  s.confirmActions.add<history::ConfirmUndoCommit>(
      [&part](const history::ConfirmUndoCommit&) { part.undoLastCommit(); });
  s.confirmActions.add<history::ConfirmCheckoutDetach>(
      [&part](const history::ConfirmCheckoutDetach& c) { part.checkoutDetached(c.commit); });
  s.requests.handle<history::UndoCommit>(
      [&part](const history::UndoCommit&) { part.requestUndoCommitHead(); });

  // the commit detail and its dialogs (each of the History tab's dialogs
  // stops its load when closed)
  s.requests.handle<history::ViewCommitFile>(
      [&part](const history::ViewCommitFile& r) { part.openCommitFile(r.commit, r.path); });
  s.dialogTable.add(
      kCommitFileDialog, 60, [&part]() { return part.commitFileOpen; },
      [&part]() { part.closeCommitFile(); });
  s.dialogTable.add(
      kContainingBranchesDialog, 70, [&part]() { return part.containingOpen; },
      [&part]() { part.closeContainingBranches(); });

  // blame and file history
  s.requests.handle<history::FileHistory>(
      [&part](const history::FileHistory& r) { part.showFileHistory(r.path); });
  s.requests.handle<history::Blame>(
      [&part](const history::Blame& r) { part.openBlameRev(r.path, r.revision); });
  // The history reload of the tab switch selects the commit's row, if
  // listed, and loads no other detail over it.
  auto showCommit = [&part, &s](const std::string& commit) {
    part.gitHistoryFocus = commit;
    s.showWorkbenchTab(WorkbenchTab::History);
    part.loadCommitDetail(commit);
  };
  s.requests.handle<history::ShowCommit>(
      [showCommit](const history::ShowCommit& r) { showCommit(r.commit); });
  s.events.on<bisectrun::FirstBadOpened>(
      [showCommit](const bisectrun::FirstBadOpened& r) { showCommit(r.commit); });
  s.dialogTable.add(
      kBlameDialog, 100, [&part]() { return part.blameOpen; }, [&part]() { part.closeBlame(); });

  // compare
  s.requests.handle<history::CompareBranchWithCurrent>(
      [&part](const history::CompareBranchWithCurrent& r) {
        part.compareBranchWithCurrent(r.branch);
      });
  s.requests.handle<history::CompareRange>([&part](const history::CompareRange& r) {
    part.openCompareRange(r.base, r.baseLabel, r.other, r.otherLabel, r.path);
  });
  s.dialogTable.add(
      kCompareDialog, 50, [&part]() { return part.compareOpen; },
      [&part]() { part.closeCompare(); });
}

}  // namespace larkspire::views

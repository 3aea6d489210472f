// The context menu of one History row, built for that row each time it
// opens.

#include <algorithm>
#include <cctype>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

MenuItem historyMenuSeparator() {
  return MenuItem{};
}

}  // namespace

std::vector<MenuItem> HistoryPart::historyRowMenu(int row) {
  if (row < 0 || row >= std::ssize(gitHistory)) return {};
  const model::CommitInfo& c = gitHistory[row];
  const std::string hash = c.Hash, shortHash = c.Short, subject = c.Subject;
  const std::vector<std::string> selected = selectedCommitHashes();
  const std::string count = std::to_string(selected.size());
  namespace L = locales;

  std::vector<MenuItem> menu;
  menu.push_back(actionItem(L::WorkbenchMarkCompare(), true,
                            [hash, shortHash](App& a) { a.markCompareBase(hash, shortHash); }));
  menu.push_back(actionItem(L::WorkbenchCompareWithMarked(), true,
                            [hash, shortHash](App& a) { a.openCompareWith(hash, shortHash); }));
  menu.push_back(
      actionItem(L::WorkbenchOpenCommit(), true, [hash](App& a) { a.openCommitOnRemote(hash); }));
  menu.push_back(historyMenuSeparator());
  menu.push_back(actionItem(L::WorkbenchBranchFromCommit(), true,
                            [hash](App& a) { a.openCreateBranchFrom(hash); }));
  menu.push_back(actionItem(L::WorkbenchCheckoutDetach(), true,
                            [hash](App& a) { a.requestCheckoutDetach(hash); }));
  const bool head = canUndoHead(hash);
  if (canSplitCommit(session(), hash)) {
    menu.push_back(actionItem(L::WorkbenchSplitCommitMenu(), true, [hash](App& a) {
      a.requestSplitCommit(hash, a.headCommitSubject(hash));
    }));
  }
  menu.push_back(historyMenuSeparator());
  if (head) {
    menu.push_back(actionItem(
        L::WorkbenchUndoCommitMenu(), true,
        [hash, shortHash, subject](App& a) { a.requestUndoCommit(hash, shortHash, subject); }));
  }
  menu.push_back(actionItem(L::WorkbenchReflogSoftReset(), true,
                            [hash](App& a) { a.requestSoftReset(hash); }));
  menu.push_back(
      actionItem(L::WorkbenchMixedReset(), true, [hash](App& a) { a.requestMixedReset(hash); }));
  menu.push_back(
      actionItem(L::WorkbenchHardReset(), true, [hash](App& a) { a.requestHardReset(hash); }));
  if (selected.size() < 2) {
    menu.push_back(
        actionItem(L::WorkbenchCherryPick(), true, [hash](App& a) { a.cherryPickCommit(hash); }));
    revertMenu(menu, hash, c.Parents);
  } else {
    menu.push_back(actionItem(L::WorkbenchSquashSelected(count), true,
                              [selected](App& a) { a.requestSquashCommits(selected); }));
    menu.push_back(actionItem(L::WorkbenchCherryPickSelected(count), true,
                              [](App& a) { a.cherryPickSelected(); }));
    menu.push_back(
        actionItem(L::WorkbenchRevertSelected(count), true, [](App& a) { a.revertSelected(); }));
  }
  if (selected.size() == 2) {
    menu.push_back(actionItem(L::WorkbenchCompareSelected(), true,
                              [](App& a) { a.compareSelectedCommits(); }));
  }
  if (auto range = selectedContiguousHashes()) {
    menu.push_back(
        actionItem(L::WorkbenchCopyRangePatch(count), true,
                   [hashes = std::move(*range)](App& a) { a.copyCommitRangePatch(hashes); }));
  }
  menu.push_back(historyMenuSeparator());
  menu.push_back(actionItem(L::WorkbenchCopyMessage(), true,
                            [subject](App& a) { a.copyToClipboard(subject); }));
  if (!gitHistoryPath.empty()) {
    menu.push_back(actionItem(
        L::WorkbenchRestoreCommitFile(), true,
        [hash, path = gitHistoryPath](App& a) { a.requestRestoreCommitFile(hash, path); }));
  }
  menu.push_back(
      actionItem(L::WorkbenchCopySHA(), true, [hash](App& a) { a.copyToClipboard(hash); }));
  menu.push_back(
      actionItem(L::WorkbenchCopyCommitLink(), true, [hash](App& a) { a.copyCommitLink(hash); }));
  return menu;
}

}  // namespace larkspire::views

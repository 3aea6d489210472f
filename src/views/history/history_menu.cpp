// The context menu of one History row, built for that row each time it
// opens.

#include <algorithm>
#include <cctype>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/history/events.h"
#include "views/history/history_part.h"
#include "views/patches/requests.h"
#include "views/recovery/requests.h"
#include "views/session/session_part.h"
#include "views/split/requests.h"

namespace larkspire::views {
namespace {

// A default-constructed MenuItem stands for the dividing line between groups.
MenuItem historyMenuSeparator() {
  return MenuItem{};
}

}  // namespace

std::vector<MenuItem> HistoryPart::historyRowMenu(int row) {
  // std::ssize is signed, so the int row compares without conversion; with an empty list even row
  // 0 returns no menu.
  if (row < 0 || row >= std::ssize(gitHistory)) return {};
  const HistoryRow c = gitHistory[row];
  // The actions run after this function has returned, when the list may hold other rows, so they
  // capture these strings by value instead of the row index.
  const std::string hash = c.hash(), shortHash = c.shortHash(), subject(c.subject());
  // Read once as the menu opens: the size decides between the single and the multiple entries
  // below and is the count in their labels.
  const std::vector<std::string> selected = selectedCommitHashes();
  const std::string count = std::to_string(selected.size());
  namespace L = locales;

  SessionPart& s = session();
  std::vector<MenuItem> menu;
  // The actions keep this or a reference to the session, so both must still exist when an entry is
  // chosen.
  menu.push_back(actionItem(L::WorkbenchMarkCompare(), true,
                            [this, hash, shortHash]() { markCompareBase(hash, shortHash); }));
  menu.push_back(actionItem(L::WorkbenchCompareWithMarked(), true,
                            [this, hash, shortHash]() { openCompareWith(hash, shortHash); }));
  menu.push_back(
      actionItem(L::WorkbenchOpenCommit(), true, [this, hash]() { openCommitOnRemote(hash); }));
  menu.push_back(historyMenuSeparator());
  menu.push_back(actionItem(L::WorkbenchBranchFromCommit(), true,
                            s.requests.asker(branches::CreateFrom{hash})));
  menu.push_back(actionItem(L::WorkbenchCheckoutDetach(), true,
                            [this, hash]() { requestCheckoutDetach(hash); }));
  // The undo entry is offered for HEAD alone, and only while canUndoHead finds no operation in
  // progress.
  const bool head = canUndoHead(hash);
  if (canSplitCommit(s, hash)) {
    menu.push_back(actionItem(L::WorkbenchSplitCommitMenu(), true,
                              s.requests.asker(split::SplitCommit{hash, headCommitSubject(hash)})));
  }
  menu.push_back(historyMenuSeparator());
  if (head) {
    menu.push_back(actionItem(
        L::WorkbenchUndoCommitMenu(), true,
        [this, hash, shortHash, subject]() { requestUndoCommit(hash, shortHash, subject); }));
  }
  // The three resets send the same request for this row's hash and differ only in the mode.
  menu.push_back(actionItem(L::WorkbenchReflogSoftReset(), true,
                            s.requests.asker(recovery::ResetTo{hash, recovery::ResetMode::Soft})));
  menu.push_back(actionItem(L::WorkbenchMixedReset(), true,
                            s.requests.asker(recovery::ResetTo{hash, recovery::ResetMode::Mixed})));
  menu.push_back(actionItem(L::WorkbenchHardReset(), true,
                            s.requests.asker(recovery::ResetTo{hash, recovery::ResetMode::Hard})));
  // With no or one commit selected the entries act on the row the menu opened on, even if the
  // selected commit is another row.
  if (selected.size() < 2) {
    menu.push_back(
        actionItem(L::WorkbenchCherryPick(), true, [this, hash]() { cherryPickCommit(hash); }));
    // A merge gets one revert entry per parent, so a commit with two parents adds two entries
    // here.
    revertMenu(menu, hash, c.parents());
  } else {
    // Squashes the hashes listed when the menu opened, newest first as requestSquashCommits
    // expects. The cherry-pick and revert entries after it carry no hashes and leave the choice to
    // the part.
    menu.push_back(actionItem(L::WorkbenchSquashSelected(count), true,
                              [this, selected]() { requestSquashCommits(selected); }));
    menu.push_back(actionItem(L::WorkbenchCherryPickSelected(count), true,
                              [this]() { cherryPickSelected(); }));
    menu.push_back(
        actionItem(L::WorkbenchRevertSelected(count), true, [this]() { revertSelected(); }));
  }
  // Comes on top of the entries for several commits: two selected rows get squash, cherry-pick,
  // revert and this one, three do not get it.
  if (selected.size() == 2) {
    menu.push_back(
        actionItem(L::WorkbenchCompareSelected(), true, [this]() { compareSelectedCommits(); }));
  }
  // Needs neighbouring rows: selecting rows 3, 4 and 5 gives a range and a count of 3, while rows
  // 3 and 5 alone give none and the entry is left out.
  if (auto range = selectedContiguousHashes()) {
    menu.push_back(actionItem(L::WorkbenchCopyRangePatch(count), true,
                              s.requests.asker(patches::CopyRange{std::move(*range)})));
  }
  menu.push_back(historyMenuSeparator());
  menu.push_back(
      actionItem(L::WorkbenchCopyMessage(), true, [&s, subject]() { s.copyToClipboard(subject); }));
  // Only a list narrowed to one file has a path to restore. The path is copied now, so a later
  // change of the filter does not alter what the entry restores.
  if (!gitHistoryPath.empty()) {
    menu.push_back(
        actionItem(L::WorkbenchRestoreCommitFile(), true, [&s, hash, path = gitHistoryPath] {
          s.events.publish(history::CommitFileRestoreChosen{hash, path});
        }));
  }
  menu.push_back(
      actionItem(L::WorkbenchCopySHA(), true, [&s, hash]() { s.copyToClipboard(hash); }));
  menu.push_back(
      actionItem(L::WorkbenchCopyCommitLink(), true, [this, hash]() { copyCommitLink(hash); }));
  return menu;
}

}  // namespace larkspire::views

// The branch list: the quiet load of the branches, the filtered rows, the
// selection, the name split, the worktree guard and the row menus.

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/branches_memory.h"
#include "views/branches/branches_part.h"
#include "views/history/requests.h"
#include "views/push/confirms.h"
#include "views/push/requests.h"
#include "views/remotes/requests.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {

namespace L = locales;

// Gives a header and its branches for the local section, then the same for the remote one. With
// main (local), origin/main (remote) and topic (local) and no search, the rows are header 2, main,
// topic, header 1, origin/main, and their Src values are 0, 2 and 1. Src leads from a row back to
// the branch list, because headers, grouping and filter shift the positions.
std::vector<branchListRow> buildBranchRows(const std::vector<model::Branch>& branches,
                                           std::string_view search) {
  // Query and names are both lowered, so the match ignores case. A search of blanks trims to
  // nothing and keeps every branch.
  const std::string query = base::ToLower(base::TrimSpace(search));
  // One pass fills both index lists, which keeps the order of the source within each section.
  std::vector<int> local, remote;
  local.reserve(branches.size());
  remote.reserve(branches.size());
  for (int i = 0; i < std::ssize(branches); ++i) {
    const model::Branch& b = branches[i];
    if (!query.empty() && base::ToLower(b.Name).find(query) == std::string::npos) continue;
    (b.Remote ? remote : local).push_back(i);
  }
  std::vector<branchListRow> rows;
  rows.reserve(local.size() + remote.size() + 2);
  auto section = [&](const std::vector<int>& picked, std::string header) {
    // A section without a match shows no header either, so an empty result is an empty list.
    if (picked.empty()) return;
    branchListRow h;
    h.Header = std::move(header);
    // Counts what passed the search, not all branches of that kind.
    h.Count = static_cast<int>(picked.size());
    rows.push_back(std::move(h));
    for (int i : picked) {
      branchListRow r;
      r.Branch = branches[i];
      r.Src = i;
      rows.push_back(std::move(r));
    }
  };
  section(local, L::WorkbenchLocalBranches());
  section(remote, L::WorkbenchRemoteBranches());
  return rows;
}

// Takes the checked-out branch, else the first local one, else the first entry, and -1 for an
// empty list. With origin/a and topic listed and neither current, the answer is 1.
int defaultBranchSelection(const std::vector<model::Branch>& branches) {
  for (int i = 0; i < std::ssize(branches); ++i) {
    if (branches[i].Current) return i;
  }
  for (int i = 0; i < std::ssize(branches); ++i) {
    if (!branches[i].Remote) return i;
  }
  return branches.empty() ? -1 : 0;
}

std::string branchLineText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Control bytes become spaces so that a name stays on one line: a tab between a and b shows as
    // "a b". The cast matters because char may be signed, and then the bytes of UTF-8 letters
    // would be negative and count as below 0x20.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

bool BranchesPart::branchListShown() const {
  const SessionPart& s = session();
  // The workbench tabs that draw the list: the Branches tab, and the
  // History tab's branch filter.
  const WorkbenchTab tab = s.workbenchTab();
  // branchMenuOpen is a callback that may be unset, so it is tested before it is called.
  return tab == WorkbenchTab::Branches || tab == WorkbenchTab::History ||
         (s.branchMenuOpen && s.branchMenuOpen());
}

// Fresh means that a read was started, that it has landed or is still running, and that it began
// after the last change of the refs the session was told of.
bool BranchesPart::branchesFresh() const {
  const SessionPart& s = session();
  constexpr size_t kRefs = model::RepoChangeKindIndex(&model::RepoChange::refs);
  // The stamp is the start of the read. If a read starts at 10:00 and the refs change at 10:05,
  // the list is stale; one started at 10:06 is fresh even before it lands. Equal times count as
  // stale.
  return s.gitBranchesReadAt != model::RepoChangeClock::time_point{} &&
         (s.gitBranchesLoaded || s.gitBranchesLoad.running()) &&
         s.gitBranchesReadAt > s.repoToldAt[kRefs];
}

// A hidden list is not read: it may stay stale until it is drawn again, when the same test starts
// the read.
void BranchesPart::showBranches() {
  if (branchListShown() && !branchesFresh()) reloadBranches();
}

// Reads the branches and replaces the list in one step when the answer lands. The first done step
// serves the repository on screen, the second one a repository that was left meanwhile.
void BranchesPart::reloadBranches() {
  SessionPart& s = session();
  auto branches = s.services().Branches();
  if (!branches || !s.repoReady()) return;
  const std::string repoID = s.gitRepo->ID;
  // Taken before the read begins, so a change told while it runs counts as newer and the list is
  // read again.
  const model::RepoChangeClock::time_point readAt = model::RepoChangeClock::now();
  // Set before the load starts, so a call of showBranches during the read finds the list fresh and
  // does not start another.
  s.gitBranchesReadAt = readAt;
  s.gitBranchesLoad.start(
      s, "git.branches", TaskKind::Quiet, repoID,
      [branches, repoID](const base::Context& ctx) { return branches->Branches(ctx, repoID); },
      [this](base::Result<std::vector<model::Branch>> got) {
        SessionPart& s = session();
        if (!got) {
          // Takes the stamp back, which makes branchesFresh false and lets the next showBranches
          // try again. The old list stays on screen.
          s.gitBranchesReadAt = {};
          s.reportError(got.error());
          s.refresh();
          return;
        }
        // The branch the user chose stays chosen while it is listed.
        const model::Branch* was = selectedBranch();
        // The name and kind are copied now because was points into the list that is replaced
        // below.
        const std::string chosen = was ? was->Name : std::string();
        const bool chosenRemote = was && was->Remote;
        s.gitBranches = std::move(*got);
        s.gitBranchesLoaded = true;
        gitBranchSelection.clear();
        // The default goes in first; the loop below overrides it when the earlier choice is still
        // listed, at whatever index it has now.
        s.gitBranchSelected = defaultBranchSelection(s.gitBranches);
        for (int i = 0; !chosen.empty() && i < std::ssize(s.gitBranches); ++i) {
          const model::Branch& b = s.gitBranches[i];
          // Name and kind must both match, since a local and a remote branch can carry the same
          // name.
          if (b.Name == chosen && b.Remote == chosenRemote) {
            s.gitBranchSelected = i;
            break;
          }
        }
        // Must follow the new list and selection: the rows hold indexes into the list and would
        // point at wrong branches otherwise.
        rebuildBranchRows();
        s.requests.ask(history::ReconcileBranch{});
        s.refresh();
      },
      [this, repoID, readAt](base::Result<std::vector<model::Branch>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        SessionPart& s = session();
        // A failed read is dropped without a message. So is one whose repository is on screen
        // again, because the live list is then what counts.
        if (!got || (s.gitRepo && s.gitRepo->ID == repoID)) return;
        s.repoMemory.slot<BranchesMemory>().patch(repoID, [&](BranchesMemory& m) {
          m.Branches = std::move(*got);
          m.Loaded = true;
          // Keeps the start of the read, as the live stamp does, and not the moment it landed.
          m.ReadAt = readAt;
          // Here the choice is the checked-out branch or none; defaultBranchSelection's further
          // fallbacks are not applied.
          m.Selected = -1;
          for (int i = 0; i < std::ssize(m.Branches); ++i) {
            if (m.Branches[static_cast<size_t>(i)].Current) {
              m.Selected = i;
              break;
            }
          }
          // The commits, the total and the detail key belonged to the earlier list, so they must
          // not stay beside the new one.
          m.Commits.clear();
          m.Total = 0;
          m.DetailFor.reset();
        });
      });
  s.refresh();
}

// Empties the list, the selections and the detail together, so no index or commit of one
// repository is left to be read against another.
void BranchesPart::resetBranches() {
  SessionPart& s = session();
  s.gitBranches.clear();
  s.gitBranchesLoaded = false;
  s.gitBranchesReadAt = {};
  // The list read is outdated where the commits load below is cancelled: a list that still lands
  // has a use in its repository's memory, while late commits have none.
  s.gitBranchesLoad.outdate();
  s.gitBranchSelected = -1;
  s.gitNewBranch.clear();
  s.gitBranchTotal = 0;
  gitBranchRows.clear();
  // The revision rises whenever the rows are replaced or emptied, here as in rebuildBranchRows and
  // ensureBranchRows. A new place that changes the rows has to raise it too.
  ++gitBranchRowsRevision;
  gitBranchRowSelected = -1;
  gitBranchSelection.clear();
  gitBranchCommitsLoad.cancel();
  gitBranchCommits.clear();
  gitBranchLoading = false;
  gitBranchDetailFor.reset();
}

void BranchesPart::closeBranchOverlays() {
  branchRenameOpen = false;
  branchRenameBusy = false;
  branchRenameFrom.clear();
  branchRenameTo.clear();
  // Cancelled before the flags fall, so that the preview under way does not come back to a closed
  // pane.
  mergePreviewLoad.cancel();
  mergePreviewOpen = false;
  mergePreviewBusy = false;
  mergePreview = {};
}

// Makes the rows anew from the list and the search, then finds the highlighted row again. The
// search used is kept beside them so that ensureBranchRows can tell when it changed.
void BranchesPart::rebuildBranchRows() {
  SessionPart& s = session();
  gitBranchRows = buildBranchRows(s.gitBranches, s.gitBranchSearch);
  gitBranchRowsSearch = s.gitBranchSearch;
  ++gitBranchRowsRevision;
  // When the search hides the chosen branch there is no highlighted row, but gitBranchSelected
  // stays, so clearing the search brings the highlight back.
  gitBranchRowSelected = -1;
  if (s.gitBranchSelected >= 0 && s.gitBranchSelected < std::ssize(s.gitBranches)) {
    for (int i = 0; i < std::ssize(gitBranchRows); ++i) {
      // Translates a list index into a row. In the example at buildBranchRows, list index 1
      // (origin/main) is row 4, behind two headers and two local branches.
      if (gitBranchRows[i].Src == s.gitBranchSelected) {
        gitBranchRowSelected = i;
        break;
      }
    }
  }
}

void BranchesPart::ensureBranchRows() {
  SessionPart& s = session();
  if (s.gitBranches.empty()) {
    // Another repository is shown, or none: the rows of the last one go.
    if (!gitBranchRows.empty()) {
      gitBranchRows.clear();
      ++gitBranchRowsRevision;
      gitBranchRowSelected = -1;
      gitBranchCommits.clear();
      gitBranchDetailFor.reset();
    }
    return;
  }
  // Notices a changed search, not a changed list of branches; whoever replaces the list calls
  // rebuildBranchRows, as reloadBranches does.
  if (gitBranchRows.empty() || gitBranchRowsSearch != s.gitBranchSearch) rebuildBranchRows();
}

void BranchesPart::setBranchSearch(std::string text) {
  SessionPart& s = session();
  s.gitBranchSearch = std::move(text);
  rebuildBranchRows();
  s.refresh();
}

// Takes a row number, refuses headers and numbers out of range, and stores both the row and the
// list index behind it, which have to name the same branch.
void BranchesPart::selectBranchRow(int row) {
  SessionPart& s = session();
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return;
  gitBranchRowSelected = row;
  s.gitBranchSelected = gitBranchRows[row].Src;
  // Comes after the new index is set, because the detail key is made from selectedBranch.
  ensureBranchDetail();
  s.events.publish(session::QueueChoiceMade{});
  s.refresh();
}

void BranchesPart::submitBranchRow(int row) {
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return;
  // A remote row is submitted by its full name, just as the checkout item of its menu does.
  switchBranch(gitBranchRows[row].Branch.Name);
}

// The pointer leads into gitBranches and is good until that list is next changed; copy what is
// needed before then. Null covers both -1 and an index past the end.
const model::Branch* BranchesPart::selectedBranch() const {
  const SessionPart& s = session();
  const auto& all = s.gitBranches;
  if (s.gitBranchSelected < 0 || s.gitBranchSelected >= std::ssize(all)) return nullptr;
  return &all[s.gitBranchSelected];
}

// Gives a short name of the worktree that has the branch checked out, for use in messages. Callers
// read an empty answer as "not held".
std::string BranchesPart::worktreeHoldingBranch(std::string_view raw) const {
  const std::string_view name = base::TrimSpace(raw);
  if (name.empty()) return "";
  for (const model::WorktreeInfo& w : session().gitWorktrees) {
    // The worktree on screen is not a holder in this sense, and stale entries do not block a
    // delete.
    if (w.Current || w.Stale || w.Branch != name) continue;
    std::string path = w.Path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // Trailing slashes are already cut, so "/work/app-fix/" gives "app-fix". A path of "/" alone
    // has no last part; the whole path is returned then, as an empty text would mean that nobody
    // holds the branch.
    if (last.empty() || last == ".") return w.Path;
    return last;
  }
  return "";
}

// Builds the menu for one row in three shapes: a remote branch, the checked-out branch, and other
// local branches. Headers and bad row numbers give an empty menu.
std::vector<MenuItem> BranchesPart::branchRowMenu(int row) {
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return {};
  // Copied because the items run later, when the rows may have been rebuilt. For the same reason
  // the actions capture names and not the row number.
  const model::Branch b = gitBranchRows[row].Branch;
  const std::string name = b.Name;
  const std::string target = mergePreviewTarget();
  std::vector<MenuItem> menu;
  // The items run on the session; a disabled item has no action.
  auto add = [this, &menu](std::string label, bool enabled, std::function<void(SessionPart&)> run) {
    std::function<void()> item;
    if (run) item = [this, run = std::move(run)]() { run(session()); };
    menu.push_back(actionItem(std::move(label), enabled, std::move(item)));
  };
  auto merges = [&] {
    // Without a known branch to merge into, the preview has nothing to name and its item is left
    // out; the plain merge stays.
    if (!target.empty()) {
      add(L::WorkbenchPreviewMergeInto(target), true,
          [this, name](SessionPart&) { previewMerge(name); });
    }
    add(L::WorkbenchMergeIntoCurrent(), true, [this, name](SessionPart&) { mergeBranch(name); });
    // The two flags are noFF, then squash; this item sets the second and the next one the first.
    add(L::WorkbenchSquashMerge(), true,
        [this, name](SessionPart&) { mergeBranchOptions(name, false, true); });
    add(L::WorkbenchMergeNoFF(), true,
        [this, name](SessionPart&) { mergeBranchOptions(name, true, false); });
    add(L::WorkbenchRebaseOnto(), true, [this, name](SessionPart&) { rebaseOnto(name); });
    add(L::WorkbenchCompareWithCurrent(), true,
        [name](SessionPart& s) { s.requests.ask(history::CompareBranchWithCurrent{name}); });
  };
  auto copyName = [&] {
    add(L::WorkbenchCopyBranchName(), true, [name](SessionPart& s) {
      s.copyToClipboard(name);
      s.ShowToast(L::WorkbenchCopied());
      s.refresh();
    });
  };

  if (b.Remote) {
    const std::optional<upstreamSplit> split = session().splitUpstream(name);
    add(L::WorkbenchCheckoutTracking(), true, [this, name](SessionPart&) { switchBranch(name); });
    merges();
    copyName();
    add(L::WorkbenchSetAsUpstream(), true, [this, name](SessionPart&) { setUpstreamTo(name); });
    // The forge knows the branch by its name on the remote.
    if (split) {
      add(L::WorkbenchOpenBranchOnRemote(), true,
          [b = split->Branch](SessionPart& s) { s.requests.ask(remotes::OpenBranchOnRemote{b}); });
      add(L::WorkbenchCopyBranchLink(), true,
          [b = split->Branch](SessionPart& s) { s.requests.ask(remotes::CopyBranchLink{b}); });
    } else {
      // The two items stay visible but disabled when the name does not split, while the delete
      // below is left out.
      add(L::WorkbenchOpenBranchOnRemote(), false, {});
      add(L::WorkbenchCopyBranchLink(), false, {});
    }
    if (split) {
      add(L::WorkbenchDeleteRemoteBranch(), true,
          [this, s = *split](SessionPart&) { requestDeleteRemoteBranch(s.Remote, s.Branch); });
    }
    // Comes from the multi-selection and not from this row, so the count can cover branches other
    // than the one the menu was opened on.
    const std::vector<std::string> remotes = selectedRemoteBranchesForDelete();
    if (remotes.size() >= 2) {
      add(L::WorkbenchDeleteRemoteBranches(std::to_string(remotes.size())), true,
          [this, remotes](SessionPart&) { requestDeleteRemoteBranches(remotes); });
    }
    return menu;
  }

  add(L::WorkbenchSwitchBranch(), true, [this, name](SessionPart&) { switchBranch(name); });
  add(L::WorkbenchCreatePullRequest(), true,
      [name](SessionPart& s) { s.requests.ask(remotes::OpenPullRequestForBranch{name}); });
  add(L::WorkbenchOpenBranchOnRemote(), true,
      [name](SessionPart& s) { s.requests.ask(remotes::OpenBranchOnRemote{name}); });
  add(L::WorkbenchCopyBranchLink(), true,
      [name](SessionPart& s) { s.requests.ask(remotes::CopyBranchLink{name}); });
  // Merging, rebasing and comparing work against the checked-out branch, so that branch itself
  // does not get these items.
  if (!b.Current) merges();
  add(L::WorkbenchRenameBranch(), true, [this, name](SessionPart&) { openRenameBranch(name); });
  copyName();
  const std::string upstream(base::TrimSpace(b.Upstream));
  const std::optional<upstreamSplit> split = session().splitUpstream(upstream);
  if (b.Current) {
    // A branch with an upstream can push at once; without one, the push that sets it is confirmed
    // first.
    if (!upstream.empty()) {
      add(L::WorkbenchPush(), true, [](SessionPart& s) { s.requests.ask(push::Push{}); });
      add(L::WorkbenchUnsetUpstream(), true, [this](SessionPart&) { unsetUpstream(); });
    } else {
      add(L::WorkbenchSetUpstreamAction(), true,
          [](SessionPart& s) { s.requestConfirm(push::ConfirmPushUpstream{}); });
    }
    for (const model::Remote& r : session().gitRemotes) {
      add(L::WorkbenchPushToRemote(r.Name), true,
          [remote = r.Name](SessionPart& s) { s.requests.ask(push::PushToRemote{remote}); });
    }
    if (split) {
      add(L::WorkbenchDeleteRemoteBranch(), true,
          [this, s = *split](SessionPart&) { requestDeleteRemoteBranch(s.Remote, s.Branch); });
    }
    // Leaves before the local delete items, because the checked-out branch cannot be deleted. The
    // branch on its remote still can, through the item above.
    return menu;
  }
  // The parts come from the upstream and not from the local name: for fix tracking origin/bugfix,
  // these items delete bugfix on origin.
  if (split) {
    add(L::WorkbenchDeleteRemoteBranch(), true,
        [this, s = *split](SessionPart&) { requestDeleteRemoteBranch(s.Remote, s.Branch); });
    add(L::WorkbenchDeleteBranchAndRemote(), true, [this, name, s = *split](SessionPart&) {
      requestDeleteBranchAndRemote(name, s.Remote, s.Branch);
    });
  }
  const std::vector<std::string> locals = selectedLocalBranchesForDelete();
  if (locals.size() >= 2) {
    add(L::WorkbenchDeleteBranches(std::to_string(locals.size())), true,
        [this, locals](SessionPart&) { requestDeleteBranches(locals); });
  }
  // Looked up while the menu is built, to name the holder in a disabled item. requestDeleteBranch
  // looks again on the click, as the menu may have been open for a while.
  const std::string holder = worktreeHoldingBranch(name);
  if (!holder.empty()) {
    add(L::WorkbenchDeleteBranchBusy(holder), false, {});
  } else {
    add(L::WorkbenchDeleteBranch(), true,
        [this, name](SessionPart&) { requestDeleteBranch(name); });
  }
  return menu;
}

}  // namespace larkspire::views

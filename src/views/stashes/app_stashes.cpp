// The stash list: its filter and selection, its reload (filed into the
// repository's memory when another one is shown by then) and the file
// counts of its tooltips, loaded in one background task and reused while
// the list is unchanged.

#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"
#include "views/stashes/stashes_memory.h"
#include "views/stashes/stashes_part.h"
#include "views/worktrees/confirms.h"
#include "views/worktrees/requests.h"

namespace larkspire::views {

std::vector<int> StashesPart::filteredStashIndexes() const {
  return filterStashIndexes(session().gitStashes, session().gitStashSearch);
}

// The selected row is a position in the filtered list, so it goes through the filter's indexes:
// with matches {1, 3}, row 1 is gitStashes[3]. A row outside the matches, -1 included, gives
// nullopt.
std::optional<model::Stash> StashesPart::selectedStashEntry() const {
  const std::vector<int> rows = filteredStashIndexes();
  const int sel = gitStashSelected;
  if (sel < 0 || sel >= std::ssize(rows)) return std::nullopt;
  return session().gitStashes[rows[sel]];
}

int StashesPart::stashableCount() const {
  const SessionPart& s = session();
  if (!s.gitStatus) return 0;
  int n = 0;
  for (const model::Change& c : s.gitStatus->Changes) {
    // Conflicted changes count in neither mode. With staged-only on, the untracked option has no
    // say; with it off, unstaged changes count too.
    if (c.Conflict) continue;
    if (gitStashStagedOnly) {
      if (c.Staged) ++n;
    } else if (!c.Untracked || gitStashIncludeUntracked) {
      ++n;
    }
  }
  return n;
}

void StashesPart::setStashSearch(std::string text) {
  SessionPart& s = session();
  s.gitStashSearch = std::move(text);
  const int rows = static_cast<int>(filteredStashIndexes().size());
  // The row moves up when the new filter leaves fewer matches: row 3 with two matches becomes 1.
  // No match gives -1, and then there is no stash whose files could be loaded.
  gitStashSelected = std::min(gitStashSelected, rows - 1);
  if (gitStashSelected >= 0) loadStashFiles();
  s.refresh();
}

void StashesPart::selectStashRow(int row) {
  SessionPart& s = session();
  gitStashSelected = row;
  loadStashFiles();
  s.events.publish(session::QueueChoiceMade{});
  s.refresh();
}

int64_t StashesPart::stashCountOf(const std::string& ref) const {
  const auto& counts = session().gitStashCounts;
  auto it = counts.find(ref);
  return it == counts.end() ? -1 : it->second;
}

void StashesPart::reloadStashes() {
  SessionPart& s = session();
  if (!s.gitRepo || s.gitRepo->Root.empty() || s.gitOpening || !s.services().Stashes()) {
    return;
  }
  if (s.gitRepo->Bare) {
    // A bare repository has no work tree to stash from, and git refuses to
    // list stashes there: the list is empty, not an error.
    s.gitStashes.clear();
    s.gitStashesLoaded = true;
    s.refresh();
    return;
  }
  gitStashCountsLoad.cancel();
  const std::string id = s.gitRepo->ID;
  // Both landings below share these copies. The session's own list and counts may belong to
  // another repository by then, so they can't serve for the comparison.
  auto oldList = std::make_shared<std::vector<model::Stash>>(s.gitStashes);
  auto oldCounts = std::make_shared<std::map<std::string, int64_t>>(s.gitStashCounts);
  auto stashes = s.services().Stashes();
  gitStashesLoad.start(
      s, "git.stashes", TaskKind::Quiet, id,
      [stashes, id](const base::Context& ctx) { return stashes->Stashes(ctx, id); },
      [this, &s, id, oldList, oldCounts](base::Result<std::vector<model::Stash>> got) {
        // the load's repository rule keeps this to the shown one (id)
        if (!got) {
          // A failed read keeps the list and counts shown before, and leaves gitStashSelectRef set
          // for the next reload that succeeds.
          s.reportError(got.error());
          s.refresh();
          return;
        }
        // Must run before the list is moved out of got on the next line, as it compares that list
        // with the old one.
        auto counts = reusableStashCounts(*oldList, *oldCounts, *got);
        s.gitStashes = std::move(*got);
        s.gitStashesLoaded = true;
        s.gitStashCounts = std::move(counts);
        // The selection holds refs, and refs are positions in the stash stack: once stash@{0} is
        // dropped, stash@{1} names a different stash. Refs picked over the old list can't be
        // carried over to the new one.
        gitStashSelection.clear();
        if (!gitStashSelectRef.empty()) {
          // The wanted ref is taken out as it is read, so it steers one landed reload, found or
          // not, and later ones leave the selection alone.
          const std::string want = std::exchange(gitStashSelectRef, {});
          auto rowOf = [&]() {
            const std::vector<int> rows = filteredStashIndexes();
            for (int i = 0; i < std::ssize(rows); ++i) {
              if (s.gitStashes[rows[i]].Ref == want) return i;
            }
            return -1;
          };
          int row = rowOf();
          // The filter may be hiding the wanted stash. It is cleared and the search repeated,
          // which also turns the row into a position in the full list; if the ref is still not
          // found, the selection stays as it was.
          if (row < 0 && !s.gitStashSearch.empty()) {
            s.gitStashSearch.clear();
            row = rowOf();
          }
          if (row >= 0) gitStashSelected = row;
        }
        const int n = static_cast<int>(s.gitStashes.size());
        // With 2 stashes a selection of 3 becomes 1, and an empty list gives -1. The next line
        // turns -1 back into the first row as soon as there are stashes again.
        if (gitStashSelected >= n) gitStashSelected = n - 1;
        if (gitStashSelected < 0 && n > 0) gitStashSelected = 0;
        loadStashFiles();
        // Comes after gitStashCounts was replaced, since only refs missing from that map are
        // counted. After an unchanged list with all its counts, no task starts.
        loadStashCounts(id, s.gitStashes);
        s.refresh();
      },
      [&s, id, oldList, oldCounts](base::Result<std::vector<model::Stash>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        if (!got || (s.gitRepo && s.gitRepo->ID == id)) return;
        auto counts = reusableStashCounts(*oldList, *oldCounts, *got);
        s.repoMemory.slot<StashesMemory>().patch(id, [&](StashesMemory& m) {
          m.Stashes = std::move(*got);
          m.Loaded = true;
          m.Counts = std::move(counts);
          // Reads the size of the list just moved in, so the remembered row fits the new list; an
          // empty one makes it -1.
          m.Selected = std::min(m.Selected, static_cast<int>(m.Stashes.size()) - 1);
        });
      });
}

void StashesPart::loadStashCounts(const std::string& repoID,
                                  const std::vector<model::Stash>& list) {
  SessionPart& s = session();
  std::vector<std::string> refs;
  for (const model::Stash& st : list) {
    // Refs are gathered here, before the task starts, and moved into it, so the task itself reads
    // no session state.
    if (!s.gitStashCounts.contains(st.Ref)) refs.push_back(st.Ref);
  }
  auto stashes = s.services().Stashes();
  if (refs.empty() || !stashes) return;
  gitStashCountsLoad.start(
      s, "git.stash-counts", TaskKind::Normal, repoID,
      [stashes, repoID, refs = std::move(refs)](
          const base::Context& ctx) -> base::Result<std::map<std::string, int64_t>> {
        std::map<std::string, int64_t> got;
        for (const std::string& ref : refs) {
          // Checked before each ref, so a cancelled load stops between two counts. The counts
          // gathered so far are given up with it, as the landing ignores a failed result.
          if (ctx.Err()) return std::unexpected(ctx.Err());
          auto n = stashes->StashFileCount(ctx, repoID, ref);
          // A ref left out here stays missing from gitStashCounts, so the next reload of an
          // unchanged list asks for it again.
          if (n) got[ref] = *n;  // a failed count leaves the tooltip at the ref
        }
        return got;
      },
      [&s](base::Result<std::map<std::string, int64_t>> got) {
        if (!got) return;
        // the shown repository's memory takes them with the list on a switch
        for (auto& [ref, n] : *got) s.gitStashCounts[ref] = n;
        s.refresh();
      });
}

bool StashesPart::worktreeRowOpens(int index) const {
  const auto& wts = session().gitWorktrees;
  if (index < 0 || index >= std::ssize(wts)) return false;
  const model::WorktreeInfo& w = wts[static_cast<size_t>(index)];
  return !w.Current && !w.Stale;
}

void StashesPart::openWorktreeRow(int index) {
  // The index is checked again here, which also keeps the lookup below within gitWorktrees.
  if (!worktreeRowOpens(index)) return;
  session().requests.ask(
      worktrees::OpenTab{session().gitWorktrees[static_cast<size_t>(index)].Path});
}

std::vector<MenuItem> StashesPart::worktreeRowMenu(int index) {
  if (!worktreeRowOpens(index)) return {};
  SessionPart& s = session();
  // The items keep their own copy of the path, not the index, so they still mean this worktree if
  // gitWorktrees changes while the menu is open.
  const std::string path = s.gitWorktrees[static_cast<size_t>(index)].Path;
  // The items act on the session they capture.
  return {
      actionItem(locales::WorkbenchWorktreeOpen(), true,
                 s.requests.asker(worktrees::OpenTab{path})),
      actionItem(locales::WorkbenchReveal(), true,
                 [&s, path]() {
                   if (s.host()) s.host()->Reveal(path);
                 }),
      actionItem(locales::WorkbenchWorktreeRemove(), true,
                 [&s, path]() {
                   // Choosing the item only asks; the removal waits for the confirmation.
                   s.requestConfirm(worktrees::ConfirmRemoveWorktree{path});
                   s.refresh();
                 }),
  };
}

}  // namespace larkspire::views

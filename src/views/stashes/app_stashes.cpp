// The stash list: its filter and selection, its reload (filed into the
// repository's memory when another one is shown by then) and the file
// counts of its tooltips, loaded in one background task and reused while
// the list is unchanged.

#include <memory>
#include <utility>

#include "apperr/error.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

std::vector<int> StashesPart::filteredStashIndexes() const {
  return filterStashIndexes(app().gitStashes, app().gitStashSearch);
}

std::optional<model::Stash> StashesPart::selectedStashEntry() const {
  const std::vector<int> rows = filteredStashIndexes();
  const int sel = app().gitStashSelected;
  if (sel < 0 || sel >= std::ssize(rows)) return std::nullopt;
  return app().gitStashes[rows[sel]];
}

int StashesPart::stashableCount() const {
  if (!app().gitStatus) return 0;
  int n = 0;
  for (const model::Change& c : app().gitStatus->Changes) {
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
  app().gitStashSearch = std::move(text);
  const int rows = static_cast<int>(filteredStashIndexes().size());
  app().gitStashSelected = std::min(app().gitStashSelected, rows - 1);
  if (app().gitStashSelected >= 0) loadStashFiles();
  app().refresh();
}

void StashesPart::selectStashRow(int row) {
  app().gitStashSelected = row;
  loadStashFiles();
  if (app().compactLayout) app().queueOpen = false;
  app().refresh();
}

int64_t StashesPart::stashCountOf(const std::string& ref) const {
  auto it = app().gitStashCounts.find(ref);
  return it == app().gitStashCounts.end() ? -1 : it->second;
}

void StashesPart::reloadStashes() {
  if (!app().gitRepo || app().gitRepo->Root.empty() || app().gitOpening ||
      !app().services.Stashes()) {
    return;
  }
  if (app().gitRepo->Bare) {
    // A bare repository has no work tree to stash from, and git refuses to
    // list stashes there: the list is empty, not an error.
    app().gitStashes.clear();
    app().gitStashesLoaded = true;
    app().refresh();
    return;
  }
  gitStashCountsLoad.cancel();
  const std::string id = app().gitRepo->ID;
  auto oldList = std::make_shared<std::vector<model::Stash>>(app().gitStashes);
  auto oldCounts = std::make_shared<std::map<std::string, int64_t>>(app().gitStashCounts);
  auto stashes = app().services.Stashes();
  gitStashesLoad.start(
      app(), "git.stashes", TaskKind::Quiet, id,
      [stashes, id](const base::Context& ctx) { return stashes->Stashes(ctx, id); },
      [this, id, oldList, oldCounts](base::Result<std::vector<model::Stash>> got) {
        // the load's repository rule keeps this to the shown one (id)
        if (!got) {
          app().reportError(got.error());
          app().refresh();
          return;
        }
        auto counts = reusableStashCounts(*oldList, *oldCounts, *got);
        app().gitStashes = std::move(*got);
        app().gitStashesLoaded = true;
        app().gitStashCounts = std::move(counts);
        app().gitStashSelection.clear();
        if (!gitStashSelectRef.empty()) {
          const std::string want = std::exchange(gitStashSelectRef, {});
          auto rowOf = [&]() {
            const std::vector<int> rows = filteredStashIndexes();
            for (int i = 0; i < std::ssize(rows); ++i) {
              if (app().gitStashes[rows[i]].Ref == want) return i;
            }
            return -1;
          };
          int row = rowOf();
          if (row < 0 && !app().gitStashSearch.empty()) {
            app().gitStashSearch.clear();
            row = rowOf();
          }
          if (row >= 0) app().gitStashSelected = row;
        }
        const int n = static_cast<int>(app().gitStashes.size());
        if (app().gitStashSelected >= n) app().gitStashSelected = n - 1;
        if (app().gitStashSelected < 0 && n > 0) app().gitStashSelected = 0;
        loadStashFiles();
        loadStashCounts(id, app().gitStashes);
        app().refresh();
      },
      [this, id, oldList, oldCounts](base::Result<std::vector<model::Stash>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        if (!got || (app().gitRepo && app().gitRepo->ID == id)) return;
        auto counts = reusableStashCounts(*oldList, *oldCounts, *got);
        app().patchSession(id, [&](repoSessionMemory& m) {
          m.Stashes = std::move(*got);
          m.StashCounts = std::move(counts);
          m.StashSelected = std::min(m.StashSelected, static_cast<int>(m.Stashes.size()) - 1);
        });
      });
}

void StashesPart::loadStashCounts(const std::string& repoID,
                                  const std::vector<model::Stash>& list) {
  std::vector<std::string> refs;
  for (const model::Stash& s : list) {
    if (!app().gitStashCounts.contains(s.Ref)) refs.push_back(s.Ref);
  }
  auto stashes = app().services.Stashes();
  if (refs.empty() || !stashes) return;
  gitStashCountsLoad.start(
      app(), "git.stash-counts", TaskKind::Normal, repoID,
      [stashes, repoID, refs = std::move(refs)](
          const base::Context& ctx) -> base::Result<std::map<std::string, int64_t>> {
        std::map<std::string, int64_t> got;
        for (const std::string& ref : refs) {
          if (ctx.Err()) return std::unexpected(ctx.Err());
          auto n = stashes->StashFileCount(ctx, repoID, ref);
          if (n) got[ref] = *n;  // a failed count leaves the tooltip at the ref
        }
        return got;
      },
      [this](base::Result<std::map<std::string, int64_t>> got) {
        if (!got) return;
        // the shown repository's memory takes them with the list on a switch
        for (auto& [ref, n] : *got) app().gitStashCounts[ref] = n;
        app().refresh();
      });
}

std::vector<MenuItem> StashesPart::worktreeRowMenu(int index) const {
  const auto& wts = app().gitWorktrees;
  if (index < 0 || index >= std::ssize(wts)) return {};
  const model::WorktreeInfo& w = wts[static_cast<size_t>(index)];
  if (w.Current || w.Stale) return {};
  const std::string path = w.Path;
  return {
      actionItem(locales::WorkbenchWorktreeOpen(), true,
                 [path](App& a) { a.openWorktreeTab(path); }),
      actionItem(locales::WorkbenchReveal(), true,
                 [path](App& a) {
                   if (a.host) a.host->Reveal(path);
                 }),
      actionItem(locales::WorkbenchWorktreeRemove(), true,
                 [path](App& a) {
                   a.confirmWorktree = path;
                   a.requestConfirm("remove-worktree");
                   a.refresh();
                 }),
  };
}

}  // namespace larkspire::views

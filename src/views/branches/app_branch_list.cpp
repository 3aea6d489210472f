// The branch list: the quiet loads of branches, remotes and worktrees, the
// filtered rows, the selection, the name split, the worktree guard and the
// row menus.

#include <algorithm>
#include <string>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {

namespace L = locales;

std::vector<branchListRow> buildBranchRows(const std::vector<model::Branch>& branches,
                                           std::string_view search) {
  const std::string query = base::ToLower(base::TrimSpace(search));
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
    if (picked.empty()) return;
    branchListRow h;
    h.Header = std::move(header);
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

std::optional<upstreamSplit> splitUpstreamName(std::string_view raw,
                                               const std::vector<std::string>& remotes) {
  const std::string_view name = base::TrimSpace(raw);
  if (name.empty()) return std::nullopt;
  for (const std::string& remote : remotes) {
    if (remote.empty()) continue;
    const std::string prefix = remote + "/";
    if (name.size() > prefix.size() && name.starts_with(prefix)) {
      return upstreamSplit{remote, std::string(name.substr(prefix.size()))};
    }
  }
  const size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= name.size()) {
    return std::nullopt;
  }
  return upstreamSplit{std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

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
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  return out;
}

void BranchesPart::reloadBranches() {
  auto branches = app().services.Branches();
  if (!branches || !app().repoReady()) return;
  const std::string repoID = app().gitRepo->ID;
  app().gitBranchesLoad.start(
      app(), "git.branches", TaskKind::Quiet, repoID,
      [branches, repoID](const base::Context& ctx) { return branches->Branches(ctx, repoID); },
      [this](base::Result<std::vector<model::Branch>> got) {
        if (!got) {
          app().reportError(got.error());
          app().refresh();
          return;
        }
        // The branch the user chose stays chosen while it is listed.
        const model::Branch* was = selectedBranch();
        const std::string chosen = was ? was->Name : std::string();
        const bool chosenRemote = was && was->Remote;
        app().gitBranches = std::move(*got);
        app().gitBranchesLoaded = true;
        gitBranchSelection.clear();
        app().gitBranchSelected = defaultBranchSelection(app().gitBranches);
        for (int i = 0; !chosen.empty() && i < std::ssize(app().gitBranches); ++i) {
          const model::Branch& b = app().gitBranches[i];
          if (b.Name == chosen && b.Remote == chosenRemote) {
            app().gitBranchSelected = i;
            break;
          }
        }
        rebuildBranchRows();
        app().commands.run(Command::ReconcileHistoryBranch);
        loadBranchCommits();
        app().refresh();
      },
      [this, repoID](base::Result<std::vector<model::Branch>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        if (!got || (app().gitRepo && app().gitRepo->ID == repoID)) return;
        app().patchSession(repoID, [&](repoSessionMemory& m) {
          m.Branches = std::move(*got);
          m.BranchSelected = -1;
          for (int i = 0; i < std::ssize(m.Branches); ++i) {
            if (m.Branches[static_cast<size_t>(i)].Current) {
              m.BranchSelected = i;
              break;
            }
          }
          m.BranchCommits.clear();
          m.BranchTotal = 0;
        });
      });
  app().refresh();
}

void BranchesPart::resetBranches() {
  app().gitBranches.clear();
  app().gitBranchesLoaded = false;
  app().gitBranchesLoad.outdate();
  app().gitBranchSelected = -1;
  app().gitNewBranch.clear();
  app().gitBranchTotal = 0;
  gitBranchRows.clear();
  ++gitBranchRowsRevision;
  gitBranchRowSelected = -1;
  gitBranchSelection.clear();
  gitBranchCommitsLoad.cancel();
  gitBranchCommits.clear();
  gitBranchLoading = false;
}

void BranchesPart::closeBranchOverlays() {
  branchRenameOpen = false;
  branchRenameBusy = false;
  branchRenameFrom.clear();
  branchRenameTo.clear();
  mergePreviewLoad.cancel();
  mergePreviewOpen = false;
  mergePreviewBusy = false;
  mergePreview = {};
}

void BranchesPart::reloadRemotes() {
  auto remotes = app().services.Remotes();
  if (!remotes || !app().repoReady()) return;
  const std::string repoID = app().gitRepo->ID;
  gitRemotesLoad.start(
      app(), "git.remotes", TaskKind::Quiet, repoID,
      [remotes, repoID](const base::Context& ctx) { return remotes->Remotes(ctx, repoID); },
      [this](base::Result<std::vector<model::Remote>> got) {
        // A quiet read: a failure keeps what was shown, and says so only
        // while the Remotes dialog asked for the list.
        if (got) {
          app().gitRemotes = std::move(*got);
          app().gitRemoteSelected =
              std::min(app().gitRemoteSelected, static_cast<int>(app().gitRemotes.size()) - 1);
        } else if (app().remotesOpen) {
          app().reportError(got.error());
        }
        app().refresh();
      },
      [this, repoID](base::Result<std::vector<model::Remote>> got) {
        // Landed after a switch: the list goes to its repository's memory.
        if (!got || (app().gitRepo && app().gitRepo->ID == repoID)) return;
        app().patchSession(repoID, [&](repoSessionMemory& m) { m.Remotes = std::move(*got); });
      });
}

void BranchesPart::rebuildBranchRows() {
  gitBranchRows = buildBranchRows(app().gitBranches, app().gitBranchSearch);
  gitBranchRowsSearch = app().gitBranchSearch;
  ++gitBranchRowsRevision;
  gitBranchRowSelected = -1;
  if (app().gitBranchSelected >= 0 && app().gitBranchSelected < std::ssize(app().gitBranches)) {
    for (int i = 0; i < std::ssize(gitBranchRows); ++i) {
      if (gitBranchRows[i].Src == app().gitBranchSelected) {
        gitBranchRowSelected = i;
        break;
      }
    }
  }
}

void BranchesPart::ensureBranchRows() {
  if (app().gitBranches.empty()) {
    // Another repository is shown, or none: the rows of the last one go.
    if (!gitBranchRows.empty()) {
      gitBranchRows.clear();
      ++gitBranchRowsRevision;
      gitBranchRowSelected = -1;
      gitBranchCommits.clear();
    }
    return;
  }
  if (gitBranchRows.empty() || gitBranchRowsSearch != app().gitBranchSearch) rebuildBranchRows();
}

void BranchesPart::setBranchSearch(std::string text) {
  app().gitBranchSearch = std::move(text);
  rebuildBranchRows();
  app().refresh();
}

void BranchesPart::selectBranchRow(int row) {
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return;
  gitBranchRowSelected = row;
  app().gitBranchSelected = gitBranchRows[row].Src;
  loadBranchCommits();
  if (app().compactLayout) app().queueOpen = false;
  app().refresh();
}

void BranchesPart::submitBranchRow(int row) {
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return;
  switchBranch(gitBranchRows[row].Branch.Name);
}

const model::Branch* BranchesPart::selectedBranch() const {
  const auto& all = app().gitBranches;
  if (app().gitBranchSelected < 0 || app().gitBranchSelected >= std::ssize(all)) return nullptr;
  return &all[app().gitBranchSelected];
}

std::string BranchesPart::worktreeHoldingBranch(std::string_view raw) const {
  const std::string_view name = base::TrimSpace(raw);
  if (name.empty()) return "";
  for (const model::WorktreeInfo& w : app().gitWorktrees) {
    if (w.Current || w.Stale || w.Branch != name) continue;
    std::string path = w.Path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == ".") return w.Path;
    return last;
  }
  return "";
}

std::optional<upstreamSplit> BranchesPart::splitUpstream(std::string_view name) const {
  std::vector<std::string> remotes;
  remotes.reserve(app().gitRemotes.size());
  for (const model::Remote& r : app().gitRemotes) remotes.push_back(r.Name);
  return splitUpstreamName(name, remotes);
}

std::vector<MenuItem> BranchesPart::branchRowMenu(int row) {
  if (row < 0 || row >= std::ssize(gitBranchRows) || gitBranchRows[row].header()) return {};
  const model::Branch b = gitBranchRows[row].Branch;
  const std::string name = b.Name;
  const std::string target = mergePreviewTarget();
  std::vector<MenuItem> menu;
  auto add = [&menu](std::string label, bool enabled, std::function<void(App&)> run) {
    menu.push_back(actionItem(std::move(label), enabled, std::move(run)));
  };
  auto merges = [&] {
    if (!target.empty()) {
      add(L::WorkbenchPreviewMergeInto(target), true, [name](App& a) { a.previewMerge(name); });
    }
    add(L::WorkbenchMergeIntoCurrent(), true, [name](App& a) { a.mergeBranch(name); });
    add(L::WorkbenchSquashMerge(), true,
        [name](App& a) { a.mergeBranchOptions(name, false, true); });
    add(L::WorkbenchMergeNoFF(), true, [name](App& a) { a.mergeBranchOptions(name, true, false); });
    add(L::WorkbenchRebaseOnto(), true, [name](App& a) { a.rebaseOnto(name); });
    add(L::WorkbenchCompareWithCurrent(), true,
        [name](App& a) { a.compareBranchWithCurrent(name); });
  };
  auto copyName = [&] {
    add(L::WorkbenchCopyBranchName(), true, [name](App& a) {
      a.copyToClipboard(name);
      a.toastMsg = L::WorkbenchCopied();
      a.refresh();
    });
  };

  if (b.Remote) {
    const std::optional<upstreamSplit> split = splitUpstream(name);
    add(L::WorkbenchCheckoutTracking(), true, [name](App& a) { a.switchBranch(name); });
    merges();
    copyName();
    add(L::WorkbenchSetAsUpstream(), true, [name](App& a) { a.setUpstreamTo(name); });
    // The forge knows the branch by its name on the remote.
    if (split) {
      add(L::WorkbenchOpenBranchOnRemote(), true,
          [b = split->Branch](App& a) { a.openBranchOnRemote(b); });
      add(L::WorkbenchCopyBranchLink(), true, [b = split->Branch](App& a) { a.copyBranchLink(b); });
    } else {
      add(L::WorkbenchOpenBranchOnRemote(), false, {});
      add(L::WorkbenchCopyBranchLink(), false, {});
    }
    if (split) {
      add(L::WorkbenchDeleteRemoteBranch(), true,
          [s = *split](App& a) { a.requestDeleteRemoteBranch(s.Remote, s.Branch); });
    }
    const std::vector<std::string> remotes = selectedRemoteBranchesForDelete();
    if (remotes.size() >= 2) {
      add(L::WorkbenchDeleteRemoteBranches(std::to_string(remotes.size())), true,
          [remotes](App& a) { a.requestDeleteRemoteBranches(remotes); });
    }
    return menu;
  }

  add(L::WorkbenchSwitchBranch(), true, [name](App& a) { a.switchBranch(name); });
  add(L::WorkbenchCreatePullRequest(), true, [name](App& a) { a.openPullRequestForBranch(name); });
  add(L::WorkbenchOpenBranchOnRemote(), true, [name](App& a) { a.openBranchOnRemote(name); });
  add(L::WorkbenchCopyBranchLink(), true, [name](App& a) { a.copyBranchLink(name); });
  if (!b.Current) merges();
  add(L::WorkbenchRenameBranch(), true, [name](App& a) { a.openRenameBranch(name); });
  copyName();
  const std::string upstream(base::TrimSpace(b.Upstream));
  const std::optional<upstreamSplit> split = splitUpstream(upstream);
  if (b.Current) {
    if (!upstream.empty()) {
      add(L::WorkbenchPush(), true, [](App& a) { a.commands.run(Command::Push); });
      add(L::WorkbenchUnsetUpstream(), true, [](App& a) { a.unsetUpstream(); });
    } else {
      add(L::WorkbenchSetUpstreamAction(), true, [](App& a) { a.requestConfirm("push-upstream"); });
    }
    for (const model::Remote& r : app().gitRemotes) {
      add(L::WorkbenchPushToRemote(r.Name), true,
          [remote = r.Name](App& a) { a.pushToRemote(remote); });
    }
    if (split) {
      add(L::WorkbenchDeleteRemoteBranch(), true,
          [s = *split](App& a) { a.requestDeleteRemoteBranch(s.Remote, s.Branch); });
    }
    return menu;
  }
  if (split) {
    add(L::WorkbenchDeleteRemoteBranch(), true,
        [s = *split](App& a) { a.requestDeleteRemoteBranch(s.Remote, s.Branch); });
    add(L::WorkbenchDeleteBranchAndRemote(), true,
        [name, s = *split](App& a) { a.requestDeleteBranchAndRemote(name, s.Remote, s.Branch); });
  }
  const std::vector<std::string> locals = selectedLocalBranchesForDelete();
  if (locals.size() >= 2) {
    add(L::WorkbenchDeleteBranches(std::to_string(locals.size())), true,
        [locals](App& a) { a.requestDeleteBranches(locals); });
  }
  const std::string holder = worktreeHoldingBranch(name);
  if (!holder.empty()) {
    add(L::WorkbenchDeleteBranchBusy(holder), false, {});
  } else {
    add(L::WorkbenchDeleteBranch(), true, [name](App& a) { a.requestDeleteBranch(name); });
  }
  return menu;
}

}  // namespace larkspire::views

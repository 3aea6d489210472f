// The queue card's and the Changes tab's decisions, and the App operations
// their widgets call.

#include "views/workbench/changes_pane.h"

#include <filesystem>
#include <utility>

#include "apperr/codes.h"
#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;

const model::Change* changeOfRow(const App& app, int row) {
  if (!app.gitStatus || row < 0 || static_cast<size_t>(row) >= app.gitRows.size()) return nullptr;
  const workbenchRow& r = app.gitRows[static_cast<size_t>(row)];
  if (!r.file() || r.Change < 0 || static_cast<size_t>(r.Change) >= app.gitStatus->Changes.size()) {
    return nullptr;
  }
  return &app.gitStatus->Changes[static_cast<size_t>(r.Change)];
}

MenuItem separator() {
  return MenuItem{};
}

}  // namespace

std::vector<queueTabView> queueTabs(const App& app) {
  const int64_t changes = app.gitStatus ? static_cast<int64_t>(app.gitStatus->Changes.size()) : 0;
  struct Def {
    std::string label;
    int64_t count;
    bool show;
  };
  const Def defs[kQueueTabCount] = {
      // A count shows once its list is read: an unread list is not empty.
      {L::WorkbenchFilesTab(), 0, false},
      {L::WorkbenchChanges(), changes, true},
      {L::WorkbenchHistory(), static_cast<int64_t>(app.gitHistory.size()), app.gitHistoryLoaded},
      {L::WorkbenchBranches(), static_cast<int64_t>(app.gitBranches.size()), app.gitBranchesLoaded},
      {L::WorkbenchStashTab(), static_cast<int64_t>(app.gitStashes.size()), app.gitStashesLoaded},
  };
  std::vector<queueTabView> tabs;
  tabs.reserve(kQueueTabCount);
  for (int i = 0; i < kQueueTabCount; ++i) {
    const Def& d = defs[i];
    queueTabView t;
    t.tab = i;
    t.label = d.label;
    t.count = d.count;
    t.showCount = d.show;
    t.selected = app.workbenchTab == i;
    t.tooltip = d.label;
    if (d.show && d.count > 0) {
      t.tooltip.append(" · ");
      t.tooltip.append(std::to_string(d.count));
    }
    tabs.push_back(std::move(t));
  }
  return tabs;
}

std::vector<chipView> changesChips(const App& app) {
  return {
      {ChangesChip::SortPath, L::WorkbenchSortPath(), app.gitSortMode == 0},
      {ChangesChip::SortStatus, L::WorkbenchSortStatus(), app.gitSortMode == 1},
      {ChangesChip::SortTime, L::WorkbenchSortTime(), app.gitSortMode == 2},
      {ChangesChip::Untracked, L::WorkbenchShowUntracked(), app.gitShowUntracked},
      // Always drawn on; its label and icon say the mode.
      {ChangesChip::Tree, app.gitTreeMode ? L::WorkbenchTree() : L::WorkbenchFlat(), true},
  };
}

void pressChangesChip(App& app, ChangesChip chip) {
  switch (chip) {
    case ChangesChip::SortPath:
    case ChangesChip::SortStatus:
    case ChangesChip::SortTime:
      app.setGitSortMode(static_cast<int>(chip));  // a chip already on does nothing
      return;
    case ChangesChip::Untracked:
      app.toggleShowUntracked();
      return;
    case ChangesChip::Tree:
      app.setGitTreeMode(!app.gitTreeMode);
      return;
  }
}

ChangesBody changesBody(const App& app) {
  if (plainFolderShown(app)) return ChangesBody::NotRepo;
  if (!app.gitRows.empty()) return ChangesBody::Rows;
  if (app.gitStatusWait || app.gitStatusStale) return ChangesBody::Loading;
  if ((app.gitRepo && app.gitRepo->Bare) || (app.gitStatus && app.gitStatus->Bare))
    return ChangesBody::Bare;
  if (!base::TrimSpace(app.gitSearch).empty()) return ChangesBody::SearchEmpty;
  return ChangesBody::Clean;
}

std::vector<batchButtonView> groupBatchButtons(const App& app, int group) {
  const bool running = !app.gitBatchOp.empty();
  auto button = [&](std::string batch, std::string label, bool danger) {
    batchButtonView b;
    b.busy = app.gitBatchOp == batch;
    b.batch = std::move(batch);
    b.label = std::move(label);
    b.danger = danger;
    b.enabled = !running;
    // The running stage or unstage shows how far it got, and a press stops it.
    if (b.busy && app.gitBatchCancel) {
      b.progress = std::to_string(app.gitBatchDone) + "/" + std::to_string(app.gitBatchTotal);
      b.label = L::ActionCancel();
      b.enabled = true;
    }
    return b;
  };
  switch (group) {
    case 0:
      return {button("unstage-all", L::WorkbenchUnstageAll(), false)};
    case 1:
      return {button("stage-all", L::WorkbenchStageAll(), false),
              button("discard-unstaged", L::WorkbenchDiscardUnstaged(), true)};
    default:
      return {};
  }
}

void runGroupBatch(App& app, const std::string& batch) {
  if (!app.gitBatchOp.empty()) {
    if (app.gitBatchOp == batch) app.cancelGroupBatch();
    return;
  }
  for (int group = 0; group < 2; ++group) {
    for (const batchButtonView& b : groupBatchButtons(app, group)) {
      if (b.batch != batch || !b.enabled) continue;
      if (batch == "unstage-all") app.unstageAllChanges();
      if (batch == "stage-all") app.stageAllChanges();
      if (batch == "discard-unstaged") app.commands.run(Command::DiscardUnstaged);
      return;
    }
  }
}

std::string changeRowTooltip(const model::Change& change) {
  std::string tip = change.Path;
  if (change.Additions > 0 || change.Deletions > 0) {
    tip.append("\n+");
    tip.append(std::to_string(change.Additions));
    tip.append(" \u2212");
    tip.append(std::to_string(change.Deletions));
  }
  return tip;
}

std::vector<MenuItem> changeRowMenu(const App& app, int row) {
  const model::Change* change = changeOfRow(app, row);
  if (!change) return {};
  const workbenchRow& r = app.gitRows[static_cast<size_t>(row)];
  const std::string path = change->Path;
  const auto open =
      actionItem(L::WorkbenchOpenExternal(), true, [path](App& a) { a.openGitPathExternal(path); });
  std::vector<MenuItem> menu;
  menu.push_back(actionItem(r.Staged ? L::WorkbenchUnstage() : L::WorkbenchStage(), true,
                            [row](App& a) { a.stageRow(row); }));
  if (change->Conflict) {
    menu.push_back(actionItem(L::WorkbenchConflictBlocks(), true, [path](App& a) {
      a.commands.run(Command::ConflictBlocks, {.target = path});
    }));
    menu.push_back(actionItem(L::WorkbenchThreeWay(), true, [path](App& a) {
      a.commands.run(Command::ThreeWay, {.target = path});
    }));
    for (auto [label, side] :
         {std::pair{L::WorkbenchUseOurs(), "ours"}, std::pair{L::WorkbenchUseTheirs(), "theirs"},
          std::pair{L::WorkbenchUseBoth(), "both"}}) {
      menu.push_back(actionItem(label, true, [path, side = std::string(side)](App& a) {
        a.commands.run(Command::ResolveConflict, {.target = path, .option = side});
      }));
    }
    menu.push_back(open);
  } else {
    menu.push_back(actionItem(L::WorkbenchDiscard(), true, [path](App& a) {
      a.commands.run(Command::DiscardFile, {.target = path});
    }));
    menu.push_back(actionItem(L::WorkbenchStashPath(), true, [path](App& a) {
      a.commands.run(Command::StashFile, {.target = path});
    }));
  }
  menu.push_back(separator());
  menu.push_back(actionItem(L::WorkbenchAIHistory(), true, [path](App& a) {
    a.commands.run(Command::FileHistory, {.target = path});
  }));
  menu.push_back(actionItem(L::WorkbenchBlame(), true,
                            [path](App& a) { a.commands.run(Command::Blame, {.target = path}); }));
  menu.push_back(separator());
  menu.push_back(actionItem(L::WorkbenchCopyPath(), true, [path](App& a) { a.copyGitPath(path); }));
  menu.push_back(actionItem(L::WorkbenchReveal(), app.host != nullptr,
                            [path](App& a) { a.revealGitPath(path); }));
  if (!change->Conflict) menu.push_back(open);
  return menu;
}

queueFooterView queueFooter(const App& app, const base::Time& now) {
  queueFooterView f;
  switch (app.workbenchTab) {
    case 0:
      f.icon = FooterIcon::Folder;
      if (app.filesSearchLoading) {
        f.busy = true;
        f.text = L::WorkbenchFilesSearching();
      } else if (!base::TrimSpace(app.filesQuery).empty()) {
        f.text = L::WorkbenchFilesMatches(static_cast<int64_t>(app.filesMatches.size()));
      } else {
        f.busy = app.filesLoading;
      }
      return f;
    case 2:
      f.icon = FooterIcon::Branch;
      f.text = std::to_string(app.gitHistory.size());
      f.text.append(" · ");
      f.text.append(branchLabel(app));
      return f;
    case 3: {
      f.icon = FooterIcon::Branch;
      int64_t local = 0;
      for (const model::Branch& b : app.gitBranches) local += b.Remote ? 0 : 1;
      f.text = std::to_string(local);
      f.text.append(" ");
      f.text.append(L::WorkbenchLocal());
      f.text.append(" · ");
      f.text.append(std::to_string(app.gitWorktrees.size()));
      f.text.append(" ");
      f.text.append(L::WorkbenchWorktrees());
      return f;
    }
    case 4:
      f.icon = FooterIcon::Folder;
      f.text = std::to_string(app.gitStashes.size());
      f.text.append(" ");
      f.text.append(L::WorkbenchStashes());
      return f;
    default:
      break;
  }
  f.icon = FooterIcon::Cloud;
  const bool shown = repoOpen(app);
  if (!shown) {
    f.text = L::StatusNoRepo();
  } else {
    f.text = L::StatusFetched();
    if (!app.lastFetchAt.IsZero()) {
      f.text.append(" ");
      f.text.append(formatRelativeTime(app.lastFetchAt, now));
    }
  }
  f.details = app.gitBatchOutcome &&
              (!app.gitBatchOutcome->Failed.empty() || !app.gitBatchOutcome->Skipped.empty());
  f.fetch = shown;
  return f;
}

ViewerBody viewerBody(const App& app) {
  if (plainFolderShown(app)) return ViewerBody::NotRepo;
  if (app.workbenchTab >= 0 && app.workbenchTab < kQueueTabCount &&
      app.workbenchTab != static_cast<int>(QueueTab::Changes)) {
    return ViewerBody::OtherTab;
  }
  const bool listsChanges = app.gitStatus && !app.gitStatus->Changes.empty();
  if (app.gitSelectedPath.empty()) {
    if (app.gitStatusWait || (app.gitStatusStale && !listsChanges)) return ViewerBody::Loading;
    return listsChanges ? ViewerBody::SelectFile : ViewerBody::Clean;
  }
  if (app.gitStatus) {
    for (const model::Change& c : app.gitStatus->Changes) {
      if (c.Path == app.gitSelectedPath && c.Conflict) return ViewerBody::Conflict;
    }
  }
  return ViewerBody::File;
}

std::string cleanTreeHint(const App& app) {
  std::string commit = "—";
  if (app.gitRepo && app.gitLastCommitRepo == app.gitRepo->ID && !app.gitLastCommit.Short.empty()) {
    commit = app.gitLastCommit.Short;
  } else if (app.gitStatus && !app.gitStatus->Head.empty()) {
    commit = app.gitStatus->Head.substr(0, 8);
  }
  return L::WorkbenchEmptyTreeHint(commit);
}

void changesKeyStage(App& app) {
  app.stageSelected();
}

void changesKeyDiscard(App& app) {
  app.commands.run(Command::DiscardSelected);
}

std::string gitAbsPath(const App& app, std::string_view path) {
  // An empty path is no path; any other is a file's literal name, blanks
  // included (" " is a file).
  if (path.empty()) return {};
  if (path.front() == '/') return base::CleanPath(path);
  if (!app.gitRepo) return {};
  std::string_view root = base::TrimSpace(app.gitRepo->GitRoot);
  if (root.empty()) root = base::TrimSpace(app.gitRepo->Root);
  return base::JoinPath(root, path);
}

// ---- App operations of the Changes tab ---------------------------------------

void WorkbenchPart::setGitSearch(std::string text) {
  if (text == gitSearch) return;
  gitSearch = std::move(text);
  syncGitRows();
  selectFirstGitRow();
  app().refresh();
}

void WorkbenchPart::chooseGitRow(int index) {
  selectGitRow(index);
  if (app().compactLayout) queueOpen = false;
  app().refresh();
}

void WorkbenchPart::setGitChosen(std::set<std::string> keys) {
  gitChosen = std::move(keys);
}

void WorkbenchPart::copyGitPath(const std::string& path) {
  if (!app().host) return;
  app().host->Copy(path);
  app().ShowToast(L::WorkbenchCopied());
}

void WorkbenchPart::revealGitPath(const std::string& path) {
  if (!app().host) return;
  const std::string abs = gitAbsPath(app(), path);
  if (!abs.empty()) app().host->Reveal(abs);
}

void WorkbenchPart::openGitPathExternal(const std::string& path) {
  const std::string abs = gitAbsPath(app(), path);
  if (!abs.empty()) app().commands.run(Command::OpenInEditor, {.target = abs});
}

void WorkbenchPart::openPathExternal(const std::string& path) {
  app().commands.run(Command::OpenInEditor, {.target = path});
}

}  // namespace larkspire::views

#include "views/chrome/chrome.h"

#include <fmt/format.h>

#include <string_view>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace L = locales;

namespace {

// The text followed by a blank and the relative time, when one is known.
std::string withTime(std::string text, const base::Time& t, const base::Time& now) {
  if (t.IsZero()) return text;
  return text + " " + formatRelativeTime(t, now);
}

PopoverRow row(RowIcon icon, std::string title, std::function<void(App&)> click) {
  PopoverRow r;
  r.icon = icon;
  r.title = std::move(title);
  r.click = std::move(click);
  return r;
}

}  // namespace

bool toolbarShowsRepoChrome(const App& app) {
  const std::string path = app.router.Path();
  return path.starts_with("/workbench") || path.starts_with("/home");
}

Indicator titleIndicator(const App& app, const base::Time& now) {
  Indicator out{Dot::Faint, L::StatusNoRepo()};
  if (plainFolderShown(app)) {
    out.text = L::StatusNotRepo();
  } else if (repoOpen(app)) {
    out = {Dot::Success, withTime(L::StatusSynced(), app.lastFetchAt, now)};
  }
  if (app.busy.load() > 0) out.dot = Dot::Warning;
  return out;
}

Indicator statusState(const App& app) {
  Indicator out = repoOpen(app) ? Indicator{Dot::Success, L::StatusReady()}
                                : Indicator{Dot::Faint, L::StatusNoRepo()};
  if (std::string op = operationLabel(app); !op.empty()) {
    out = {Dot::Warning, std::move(op)};
  } else if (app.busy.load() > 0 && app.errorMsg.empty()) {
    out.text = L::StatusBusy();
  }
  if (!app.errorMsg.empty()) out = {Dot::Danger, app.errorMsg};
  return out;
}

StatusNotices statusNotices(const App& app, const base::Time& now) {
  StatusNotices out;
  if (app.lfsUsed && !app.lfsInstalled) {
    out.lfsMissing = L::StatusLFSMissing();
  } else if (app.lfsUsed && app.lfsPending > 0) {
    out.lfsPending = L::StatusLFSPending(std::to_string(app.lfsPending));
  }
  if (!app.pendingBatch.ID.empty()) {
    out.batch = L::StatusBatchInterrupted(std::to_string(app.pendingBatch.Done()),
                                          std::to_string(app.pendingBatch.Paths.size()));
  }
  if (repoOpen(app) && !plainFolderShown(app)) {
    out.fetched = withTime(L::StatusFetched(), app.lastFetchAt, now);
  }
  if (app.gitRepo && !app.gitRepo->GitVersion.empty()) {
    out.gitVersion = "git " + app.gitRepo->GitVersion;
  }
  return out;
}

ToolbarState toolbarState(const App& app) {
  ToolbarState t;
  t.compact = app.compactLayout;
  t.repoChrome = toolbarShowsRepoChrome(app);
  t.listButton = t.repoChrome && t.compact;
  const std::string name = app.gitRepo ? app.gitRepo->Name : std::string();
  t.repoName = name.empty() ? L::WorkbenchNoRepo() : name;
  t.repoNameMuted = name.empty();
  t.repoAccessible = L::WorkbenchOpenRepo() + ": " + t.repoName;

  const bool loaded = repoLoaded(app);
  t.branchButton = t.repoChrome && loaded;
  if (t.branchButton) t.branchLabel = branchLabel(app);
  if (t.branchButton && !t.compact) {
    const model::Repo& r = *app.gitRepo;
    t.aheadBehind = !app.gitStatusWait;
    if (app.gitStatus) {
      t.ahead = app.gitStatus->Ahead;
      t.behind = app.gitStatus->Behind;
    }
    t.shallow = r.Shallow;
    t.detached = (app.gitStatus && app.gitStatus->Detached) ||
                 (r.Branch.empty() && !r.Head.empty() && !r.Bare);
  }

  const bool busy = app.busy.load() > 0;
  t.syncChrome = t.repoChrome && loaded;
  t.syncRunning = static_cast<bool>(app.syncCancel);
  t.syncEnabled = t.syncRunning || (!busy && !app.gitOpening);
  t.spinner = busy && !app.syncCancel;
  t.aiLabel = !t.compact;
  return t;
}

std::vector<MenuItem> syncMenu(const App& app) {
  auto item = [](std::string label, std::function<void(App&)> run) {
    return MenuItem{std::move(label), true, false, false, std::move(run)};
  };
  const auto fetchAll = [](App& a) { a.commands.run(Command::Fetch); };
  std::vector<MenuItem> out;
  if (app.gitRemotes.size() < 2) {
    out.push_back(item(L::WorkbenchFetch(), fetchAll));
  } else {
    out.push_back(item(L::WorkbenchFetchAll(), fetchAll));
    for (const model::Remote& r : app.gitRemotes) {
      out.push_back(item(L::WorkbenchFetchRemote(r.Name), [name = r.Name](App& a) {
        a.commands.run(Command::Fetch, {.target = name});
      }));
    }
  }
  out.push_back({});
  out.push_back(item(L::WorkbenchPull(), [](App& a) { a.commands.run(Command::Pull); }));
  out.push_back(
      item(L::WorkbenchPullFrom(), [](App& a) { a.commands.run(Command::OpenPullFrom); }));
  out.push_back({});
  out.push_back(item(L::WorkbenchPushAs(), [](App& a) { a.commands.run(Command::OpenPushAs); }));
  out.push_back(item(L::WorkbenchPush(), [](App& a) { a.runOnShownRepo(Command::Push); }));
  return out;
}

std::vector<MenuItem> languageOptions(const App& app) {
  const std::string& stored = app.settings.Language;
  auto option = [&stored](std::string label, std::string value) {
    const bool checked = value == stored;
    return MenuItem{std::move(label), true, true, checked,
                    [value = std::move(value)](App& a) { a.setLanguage(value); }};
  };
  std::vector<MenuItem> out{option(L::SettingsLanguageSystem(), "")};
  if (!app.host) return out;
  for (const std::string& tag : app.host->Languages()) {
    out.push_back(option(app.host->Autonym(tag), tag));
  }
  return out;
}

RepoPopoverModel repoPopover(const App& app) {
  RepoPopoverModel m;
  if (repoOpen(app)) m.root = app.gitRepo->Root;
  m.recentShown = !app.services.Projects;
  if (m.recentShown) {
    for (const model::RecentRepo& r : app.gitRecent) {
      PopoverRow x = row(RowIcon::Folder, r.Name, [path = r.Path](App& a) {
        a.repoPopoverOpen = false;
        a.openRepo(path);
      });
      x.subtitle = r.Path;
      x.trailing = r.Branch;
      x.checked = !m.root.empty() && r.Path == m.root;
      m.recent.push_back(std::move(x));
    }
  }
  m.actions.push_back(row(RowIcon::Plus, L::WorkbenchOpenRepo(), [](App& a) {
    a.repoPopoverOpen = false;
    a.openRepoDialog();
  }));
  m.actions.push_back(row(RowIcon::Download, L::WorkbenchClone(), [](App& a) {
    a.repoPopoverOpen = false;
    a.commands.run(Command::Clone);
    a.refresh();
  }));
  m.actions.push_back(
      row(RowIcon::ArrowLeft, L::WorkbenchCloseRepo(), [](App& a) { a.closeRepo(); }));
  return m;
}

BranchPopoverModel branchPopover(const App& app) {
  BranchPopoverModel m;
  m.label = branchLabel(app);
  for (const model::Branch& b : app.gitBranches) {
    if (b.Remote) continue;
    if (static_cast<int>(m.branches.size()) == PopoverBranches) break;
    PopoverRow x = row(RowIcon::Branch, b.Name, [name = b.Name](App& a) {
      a.branchPopoverOpen = false;
      a.commands.run(Command::SwitchBranch, {.target = name});
    });
    x.subtitle = b.LastSubject;
    x.trailing = fmt::format("↑{} ↓{}", b.Ahead, b.Behind);
    x.checked = b.Current;
    m.branches.push_back(std::move(x));
  }
  // While the first list loads nothing claims there are no branches.
  const bool loading = app.gitBranches.empty() && app.gitBranchesLoad.running();
  m.noLocal = m.branches.empty() && !loading;
  m.nameGiven = !base::TrimSpace(app.gitNewBranch).empty();
  m.createEnabled = app.repoReady() && m.nameGiven;
  m.viewAll = row(RowIcon::Branch, L::WorkbenchViewAllBranches(), [](App& a) {
    a.branchPopoverOpen = false;
    a.showWorkbenchTab(3);
  });
  if (!loading) m.viewAll.trailing = fmt::format("×{}", app.gitBranches.size());
  return m;
}

}  // namespace larkspire::views

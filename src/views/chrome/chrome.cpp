/*
 * Computes display records from the current session state, which is reached through the chrome
 * part. Nothing is cached: a record is a snapshot, and a caller has to build a new one after the
 * state changes. Menu items and popover rows also carry closures, which run later on a click and
 * either post a request to the session or call the part. Several results depend on the order of
 * their checks, because an earlier case guards a later dereference or a later one overwrites the
 * text or dot.
 */
#include "views/chrome/chrome.h"

#include <fmt/format.h>

#include <string_view>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/branches/requests.h"
#include "views/clone/requests.h"
#include "views/framework/format.h"
#include "views/push/requests.h"
#include "views/repos/requests.h"
#include "views/session/session_part.h"
#include "views/sync/requests.h"

namespace larkspire::views {
namespace L = locales;

namespace {

// The text followed by a blank and the relative time, when one is known.
std::string withTime(std::string text, const base::Time& t, const base::Time& now) {
  // A zero time means no known moment, so the text goes out alone, without a trailing blank.
  if (t.IsZero()) return text;
  return text + " " + formatRelativeTime(t, now);
}

// Subtitle, trailing text and check mark stay at their defaults for the caller to fill. The part
// is passed in at click time, so the row itself holds no reference to it.
PopoverRow row(RowIcon icon, std::string title, std::function<void(ChromePart&)> click) {
  PopoverRow r;
  r.icon = icon;
  r.title = std::move(title);
  r.click = std::move(click);
  return r;
}

}  // namespace

bool toolbarShowsRepoChrome(const ChromePart& part) {
  const std::string path = part.session().router.Path();
  return path.starts_with("/workbench") || path.starts_with("/home");
}

// The first matching case wins. The missing status is handled before the cases that read Upstream,
// Ahead and Behind, so moving it down would dereference an empty status. A branch 2 ahead and 0
// behind is already unsynced.
Indicator titleIndicator(const ChromePart& part, const base::Time& now) {
  const SessionPart& s = part.session();
  Indicator out{Dot::Faint, L::StatusNoRepo()};
  if (plainFolderShown(s)) {
    out.text = L::StatusNotRepo();
  } else if (repoOpen(s) && !s.gitStatus) {
    // Nothing is known of the branch yet: no claim of sync either way.
    out = {Dot::Faint, L::StatusReady()};
  } else if (repoOpen(s) && s.gitStatus->Upstream.empty()) {
    // A branch with nothing to sync with (no upstream, no remote at all).
    out = {Dot::Faint, L::WorkbenchNoUpstreamShort()};
  } else if (repoOpen(s) && (s.gitStatus->Ahead > 0 || s.gitStatus->Behind > 0)) {
    // Commits to push or to pull: the counts beside the branch say how many.
    out = {Dot::Warning, L::StatusUnsynced()};
  } else if (repoOpen(s)) {
    out = {Dot::Success, withTime(L::StatusSynced(), s.lastSyncAt, now)};
  }
  // Only the dot changes, so a synced branch keeps its "Synced" text while tasks run.
  if (s.busy() > 0) out.dot = Dot::Warning;
  return out;
}

Indicator statusState(const ChromePart& part) {
  const SessionPart& s = part.session();
  Indicator out = repoOpen(s) ? Indicator{Dot::Success, L::StatusReady()}
                              : Indicator{Dot::Faint, L::StatusNoRepo()};
  // An operation in progress hides the busy text, since that is checked only when there is no
  // label.
  if (std::string op = operationLabel(s); !op.empty()) {
    out = {Dot::Warning, std::move(op)};
  } else if (s.busy() > 0 && s.errorMsg().empty()) {
    // The dot keeps the colour chosen above; being busy changes the words alone.
    out.text = L::StatusBusy();
  }
  // The status line holds one line: the message's first, the banner the rest.
  if (!s.errorMsg().empty()) out = {Dot::Danger, s.errorMsg().substr(0, s.errorMsg().find('\n'))};
  return out;
}

StatusNotices statusNotices(const ChromePart& part, const base::Time& now) {
  const SessionPart& s = part.session();
  StatusNotices out;
  // The two LFS notices exclude each other: a missing git-lfs hides the count of pending files, as
  // they cannot be pulled without it.
  if (s.lfsUsed && !s.lfsInstalled) {
    out.lfsMissing = L::StatusLFSMissing();
  } else if (s.lfsUsed && s.lfsPending > 0) {
    out.lfsPending = L::StatusLFSPending(std::to_string(s.lfsPending));
  }
  // An empty ID means there is no interrupted batch. With 3 of 10 paths done the notice receives
  // "3" and "10".
  if (!s.pendingBatch.ID.empty()) {
    out.batch = L::StatusBatchInterrupted(std::to_string(s.pendingBatch.Done()),
                                          std::to_string(s.pendingBatch.Paths.size()));
  }
  if (repoOpen(s) && !plainFolderShown(s)) {
    out.fetched = withTime(L::StatusFetched(), s.lastFetchAt, now);
  }
  if (s.gitRepo && !s.gitRepo->GitVersion.empty()) {
    out.gitVersion = "git " + s.gitRepo->GitVersion;
  }
  return out;
}

ToolbarState toolbarState(const ChromePart& part) {
  const SessionPart& s = part.session();
  ToolbarState t;
  t.compact = s.compactLayout();
  t.repoChrome = toolbarShowsRepoChrome(part);
  t.listButton = t.repoChrome && t.compact;
  const std::string name = s.gitRepo ? s.gitRepo->Name : std::string();
  t.repoName = name.empty() ? L::WorkbenchNoRepo() : name;
  t.repoNameMuted = name.empty();
  t.repoAccessible = L::WorkbenchOpenRepo() + ": " + t.repoName;

  const bool loaded = repoLoaded(s);
  t.branchButton = t.repoChrome && loaded;
  if (t.branchButton) t.branchLabel = branchLabel(s);
  // In the compact layout this block is skipped, so the counts stay 0 and the badges off.
  if (t.branchButton && !t.compact) {
    const model::Repo& r = *s.gitRepo;
    // The counts are held back while the status is awaited; if none arrived, they show as 0 and 0.
    t.aheadBehind = !s.gitStatusWait;
    if (s.gitStatus) {
      t.ahead = s.gitStatus->Ahead;
      t.behind = s.gitStatus->Behind;
    }
    t.shallow = r.Shallow;
    // Before a status is read, the repository record decides: a Head without a Branch counts as
    // detached, unless the repository is bare.
    t.detached =
        (s.gitStatus && s.gitStatus->Detached) || (r.Branch.empty() && !r.Head.empty() && !r.Bare);
  }

  const bool busy = s.busy() > 0;
  t.syncChrome = t.repoChrome && loaded;
  t.syncRunning = static_cast<bool>(s.syncCancel());
  // A running sync keeps the button enabled because it then serves to cancel. With one other task
  // running instead, the button is disabled and the separate spinner shows.
  t.syncEnabled = t.syncRunning || (!busy && !s.gitOpening);
  t.spinner = busy && !s.syncCancel();
  t.aiLabel = !t.compact;
  return t;
}

std::vector<MenuItem> syncMenu(ChromePart& part) {
  SessionPart& s = part.session();
  auto item = [](std::string label, std::function<void()> run) {
    return MenuItem{std::move(label), true, false, false, [run = std::move(run)]() { run(); }};
  };
  const auto fetchAll = s.requests.asker(sync::Fetch{});
  std::vector<MenuItem> out;
  // With no remote or just one, fetching all needs no further choice, so a single plain entry is
  // enough. Two remotes give three entries: all, then one for each.
  if (s.gitRemotes.size() < 2) {
    out.push_back(item(L::WorkbenchFetch(), fetchAll));
  } else {
    out.push_back(item(L::WorkbenchFetchAll(), fetchAll));
    for (const model::Remote& r : s.gitRemotes) {
      out.push_back(item(L::WorkbenchFetchRemote(r.Name), s.requests.asker(sync::Fetch{r.Name})));
    }
  }
  out.push_back({});
  out.push_back(item(L::WorkbenchPull(), s.requests.asker(sync::Pull{})));
  out.push_back(item(L::WorkbenchPullFrom(), s.requests.asker(sync::OpenPullFrom{})));
  out.push_back({});
  out.push_back(item(L::WorkbenchPushAs(), s.requests.asker(push::OpenPushAs{})));
  // The closure refers to the session itself, so the menu must not outlive it.
  out.push_back(item(L::WorkbenchPush(), [&s] { s.askOnShownRepo(push::Push{}); }));
  return out;
}

std::vector<MenuItem> languageOptions(ChromePart& part) {
  const SessionPart& s = part.session();
  const std::string& stored = s.settings().Language;
  auto option = [&part, &stored](std::string label, std::string value) {
    // The check mark is settled while the menu is built, so a menu kept across a language change
    // would show the old choice. The click closure owns its value and does not depend on the
    // stored setting.
    const bool checked = value == stored;
    return MenuItem{std::move(label), true, true, checked,
                    [&part, value = std::move(value)]() { part.setLanguage(value); }};
  };
  std::vector<MenuItem> out{option(L::SettingsLanguageSystem(), "")};
  // Without a host the languages are unknown, and only the system entry is offered.
  if (!s.host()) return out;
  for (const std::string& tag : s.host()->Languages()) {
    out.push_back(option(s.host()->Autonym(tag), tag));
  }
  return out;
}

RepoPopoverModel repoPopover(const ChromePart& part) {
  const SessionPart& s = part.session();
  RepoPopoverModel m;
  if (repoOpen(s)) m.root = s.gitRepo->Root;
  m.recentShown = !s.services().Projects;
  if (m.recentShown) {
    for (const model::RecentRepo& r : s.gitRecent()) {
      // The path is copied into the closure, so the click still works after the recent list has
      // changed.
      PopoverRow x = row(RowIcon::Folder, r.Name, [path = r.Path](ChromePart& c) {
        c.repoPopoverOpen = false;
        c.session().requests.ask(repos::Open{path});
      });
      x.subtitle = r.Path;
      x.trailing = r.Branch;
      // The test for an empty root keeps an entry with an empty path from being checked when no
      // repository is open.
      x.checked = !m.root.empty() && r.Path == m.root;
      m.recent.push_back(std::move(x));
    }
  }
  m.actions.push_back(row(RowIcon::Plus, L::WorkbenchOpenRepo(), [](ChromePart& c) {
    c.repoPopoverOpen = false;
    c.session().requests.ask(repos::Choose{});
  }));
  m.actions.push_back(row(RowIcon::Download, L::WorkbenchClone(), [](ChromePart& c) {
    c.repoPopoverOpen = false;
    c.session().requests.ask(clone::Open{});
    c.session().refresh();
  }));
  m.actions.push_back(
      row(RowIcon::ArrowLeft, L::WorkbenchCloseRepo(), [](ChromePart& c) { c.closeRepo(); }));
  return m;
}

BranchPopoverModel branchPopover(const ChromePart& part) {
  const SessionPart& s = part.session();
  BranchPopoverModel m;
  m.label = branchLabel(s);
  for (const model::Branch& b : s.gitBranches) {
    // Remote branches are skipped before the limit is tested, so they take no place in the list.
    // With 3 remote and 7 local branches, five rows appear, and a current branch further down is
    // left out.
    if (b.Remote) continue;
    if (static_cast<int>(m.branches.size()) == PopoverBranches) break;
    PopoverRow x = row(RowIcon::Branch, b.Name, [name = b.Name](ChromePart& c) {
      c.branchPopoverOpen = false;
      c.session().requests.ask(branches::Switch{name});
    });
    x.subtitle = b.LastSubject;
    x.trailing = fmt::format("↑{} ↓{}", b.Ahead, b.Behind);
    x.checked = b.Current;
    m.branches.push_back(std::move(x));
  }
  // While the first list loads nothing claims there are no branches.
  const bool loading = s.gitBranches.empty() && s.gitBranchesLoad.running();
  // Loading counts only while the list is still empty; a reload over an existing list keeps its
  // rows and count.
  m.noLocal = m.branches.empty() && !loading;
  // createBranch trims the name the same way, so a name of blanks neither enables the button nor
  // creates a branch.
  m.nameGiven = !base::TrimSpace(s.gitNewBranch).empty();
  m.createEnabled = s.repoReady() && m.nameGiven;
  m.viewAll = row(RowIcon::Branch, L::WorkbenchViewAllBranches(), [](ChromePart& c) {
    c.branchPopoverOpen = false;
    c.session().showWorkbenchTab(WorkbenchTab::Branches);
  });
  // The count covers remote branches too: 3 remote and 7 local give "×10" above five listed rows.
  if (!loading) m.viewAll.trailing = fmt::format("×{}", s.gitBranches.size());
  return m;
}

}  // namespace larkspire::views

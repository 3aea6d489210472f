// What the window does with its shown repository: the workbench's tabs, the
// commands that need an open repository, a new window on it, the undo
// target of its last destructive action and the banner's rows that are the
// session's own.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

using CatalogText = std::string (*)();

// The project's web page, offered when a folder is not a repository.
constexpr std::string_view kHelpURL = "https://larkspire.dev/help";

WindowHost* windowHostOf(Host* host) {
  return dynamic_cast<WindowHost*>(host);
}

}  // namespace

SessionPart::SessionPart() {
  answerShowsRepo([this](const std::string& repoID) { return gitRepo && gitRepo->ID == repoID; });
}

void SessionPart::showWorkbenchTab(WorkbenchTab tab) {
  router.Push("/workbench");
  workbenchTab_ = tab;
  workFocusDue = true;
  reloadTabData(tab);
  refresh();
}

void SessionPart::reloadTabData(WorkbenchTab tab) {
  if (repoReady()) events.publish(session::TabTurned{tab});
}

std::string SessionPart::RepoRoot() const {
  return gitRepo ? gitRepo->Root : std::string();
}

void SessionPart::OpenRepoInNewWindow(std::string_view path) {
  auto* wh = windowHostOf(host());
  if (!wh) return;
  // Only a blank path stands for the open repository; any other is a literal
  // folder name, blanks at its ends included.
  std::string target = base::TrimSpace(path).empty() ? RepoRoot() : std::string(path);
  if (target.empty()) return;
  wh->OpenRepoInNewWindow(std::move(target));
}

void SessionPart::NewWindowWithRepository() {
  if (!windowHostOf(host())) return;
  auto picked = host()->PickFolder(locales::WorkbenchOpenRepo());
  if (!picked) {
    reportError(picked.error());
    refresh();
    return;
  }
  if (picked->empty()) return;
  OpenRepoInNewWindow(*picked);
}

bool SessionPart::setUndoTarget(const std::string& repoID, std::vector<model::Snapshot> snapshots,
                                base::Time now) {
  if (!gitRepo || gitRepo->ID != repoID) return false;
  std::erase_if(snapshots, [](const model::Snapshot& s) { return s.ID.empty(); });
  if (snapshots.empty()) return false;
  for (auto& s : snapshots)
    if (s.RepoID.empty()) s.RepoID = repoID;
  replaceUndoTarget(std::move(snapshots), now);
  return true;
}

std::string confirmUpstream(const SessionPart& s) {
  return s.gitStatus ? std::string(base::TrimSpace(s.gitStatus->Upstream)) : "";
}

void registerSession(SessionPart& s) {
  s.addSessionBannerRows();
  // A repository shown has its status read; the reads of the one left start
  // over, a read in flight landing in its memory.
  s.repoEvents.onShown([&s](const std::string&) { s.refreshGit(); });
  s.repoEvents.onClosed([&s] {
    s.repoToldAt = {};
    // What the watcher saw of the repository left is not this one's; its
    // writes still end (endWrite) as they finish.
    s.seenDuringWrites = {};
    s.gitStatusRetryN = 0;
    s.gitStatusRetryAt = {};
    s.gitStatusLoad.outdate();
  });
  // The palette: the windows, with the repository commands.
  s.paletteSources.add(120, [&s](PaletteTable& t) {
    if (!s.WindowHostAvailable()) return;
    t.add(
        paletteGroup::Repository, locales::MenuNewWindow(), PaletteIcon::Window,
        [&s] { s.NewWindow(); }, paletteKeys({"⌘", "N"}));
    t.add(paletteGroup::Repository, locales::MenuNewWindowWithRepo(), PaletteIcon::Window,
          [&s] { s.NewWindowWithRepository(); });
    if (repoOpen(s)) {
      const std::string root = s.gitRepo->Root;
      t.add(
          paletteGroup::Repository, locales::WorkbenchOpenInNewWindow(), PaletteIcon::Window,
          [&s, root] { s.OpenRepoInNewWindow(root); }, root);
    }
  });
}

// The banner's rows that are the session's own: the tabs and the settings it
// turns to, the help, the commands to copy, the status read, the terminal and
// Close. A row that acts on a feature is that feature's.
void SessionPart::addSessionBannerRows() {
  namespace l = locales;
  const std::string& code = errorCode();
  auto repo = [this] { return !RepoRoot().empty(); };
  // A copy confirms itself with its own toast rather than the generic one.
  auto copy = [this](std::string text, CatalogText toast) {
    return [this, text = std::move(text), toast] {
      if (host()) host()->Copy(text);
      ShowToast(toast());
      refresh();
    };
  };
  auto showTab = [this](WorkbenchTab tab) {
    return [this, tab] {
      clearError();
      showWorkbenchTab(tab);
    };
  };
  BannerRows& rows = bannerRows;
  rows.add(30, {kChangesAction, &l::WorkbenchChanges,
                [this] { return errorBanner().BranchDirtyBlock; }, showTab(WorkbenchTab::Changes)});
  rows.add(40, {kStashCreateAction, &l::WorkbenchStashCreate,
                [this] { return errorBanner().BranchDirtyBlock; }, showTab(WorkbenchTab::Stashes)});
  rows.add(100, {kOpenHelpAction, &l::WorkbenchOpenHelp, [&code] { return code == "git_not_repo"; },
                 [this] {
                   if (host()) (void)host()->OpenURL(kHelpURL);
                 }});
  rows.add(130, {kCopySSHAction, &l::WorkbenchAuthCopySSH, [&code] { return code == "git_auth"; },
                 copy("ssh-add -l", &l::WorkbenchAuthSSHCopied)});
  rows.add(150, {kRefreshStatusAction, &l::WorkbenchRefresh,
                 [this, repo] { return repo() && gitStatusStale; }, [this] { refreshGit(); }});
  rows.add(200, {kLockRefreshAction, &l::WorkbenchRefresh,
                 [&code, repo] { return repo() && code == "git_locked"; },
                 [this] {
                   clearError();
                   refreshGit();
                 }});
  rows.add(220,
           {kConflictsAction, &l::WorkbenchConflicts,
            [this, &code] { return code == "git_conflict" && !errorBanner().ConflictNothingLeft; },
            showTab(WorkbenchTab::Changes)});
  rows.add(230,
           {kCopyIdentityNameAction, &l::WorkbenchIdentityCopyName,
            [&code] { return code == "git_identity"; },
            copy(R"(git config --global user.name "Your Name")", &l::WorkbenchIdentityCopied)});
  rows.add(240, {kCopyIdentityEmailAction, &l::WorkbenchIdentityCopyEmail,
                 [&code] { return code == "git_identity"; },
                 copy(R"(git config --global user.email "you@example.com")",
                      &l::WorkbenchIdentityCopied)});
  rows.add(280, {kUndoCopyResetAction, &l::WorkbenchUndoCopyReset,
                 [&code] { return code == "git_undo"; },
                 copy("git reset --soft HEAD^1", &l::WorkbenchIdentityCopied)});
  rows.add(350, {kAbortCopyAction, &l::WorkbenchAbortCopyCommand,
                 [this] { return !errorBanner().AbortCopyCmd.empty(); },
                 [this] {
                   if (host()) host()->Copy(errorBanner().AbortCopyCmd);
                   ShowToast(locales::WorkbenchIdentityCopied());
                   refresh();
                 }});
  rows.add(380, {kTerminalAction, &l::WorkbenchTerminal, repo, [this] {
                   if (!host()) return;
                   if (auto err = host()->OpenTerminal(RepoRoot())) {
                     reportError(err);
                     refresh();
                   }
                 }});
  rows.add(390, {kCloseAction, &l::ActionClose, nullptr, [this] {
                   clearError();
                   refresh();
                 }});
}

}  // namespace larkspire::views

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/ai/events.h"
#include "views/ai/requests.h"
#include "views/files/events.h"
#include "views/framework/lists.h"
#include "views/history/events.h"
#include "views/repos/events.h"
#include "views/session/session_events.h"
#include "views/session/session_part.h"
#include "views/stashes/events.h"
#include "views/workbench/confirms.h"
#include "views/workbench/requests.h"
#include "views/workbench/workbench_memory.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<workbench::ConfirmSkipHooks>(
      {C::Warning, true, []() { return L::WorkbenchHookSkipTitle(); },
       []() { return L::WorkbenchHookSkipMessage(); }, nullptr,
       []() { return L::WorkbenchHookSkipConfirm(); }});
  s.confirmRows.add<workbench::ConfirmCommitLFS>({C::Warning, true,
                                                  []() { return L::WorkbenchCommitLFSTitle(); },
                                                  []() { return L::WorkbenchCommitLFSMessage(); },
                                                  nullptr, []() { return L::WorkbenchCommit(); }});
  s.confirmRows.add<workbench::ConfirmClearGitLocks>(
      {C::Warning, true, []() { return L::WorkbenchLockTitle(); },
       [&s]() {
         return L::WorkbenchLockMessage(
             confirmCount(s.confirming<workbench::ConfirmClearGitLocks>()->locks.size()));
       },
       [&s]() { return lockNote(s.confirming<workbench::ConfirmClearGitLocks>()->locks); },
       []() { return L::WorkbenchLockClear(); }});
  s.confirmRows.add<workbench::ConfirmDiscard>(
      {C::Trash, true, []() { return L::WorkbenchDiscardTitle(); },
       [&s]() {
         const auto& c = *s.confirming<workbench::ConfirmDiscard>();
         if (c.paths.size() < 2) return L::WorkbenchDiscardMessage(c.path);
         return L::WorkbenchDiscardManyMessage(static_cast<int64_t>(c.paths.size()));
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchDiscard(); }});
  s.confirmRows.add<workbench::ConfirmDiscardUnstaged>(
      {C::Warning, true, []() { return L::WorkbenchDiscardUnstagedTitle(); },
       [&s]() {
         return L::WorkbenchDiscardUnstagedMessage(
             confirmCount(s.confirming<workbench::ConfirmDiscardUnstaged>()->paths.size()));
       },
       [&s]() {
         std::string note = L::ModalSnapshotNote();
         const int64_t conflicts = s.confirming<workbench::ConfirmDiscardUnstaged>()->conflicts;
         if (conflicts >= 1) {
           note += ' ';
           note += L::WorkbenchDiscardUnstagedConflicts(confirmCount(conflicts));
         }
         return note;
       },
       []() { return L::WorkbenchDiscardUnstagedAction(); }});
  s.confirmRows.add<workbench::ConfirmRestoreStashFile>(
      {C::Undo, false, []() { return L::WorkbenchRestoreStashFileTitle(); },
       [&s]() {
         const auto& c = *s.confirming<workbench::ConfirmRestoreStashFile>();
         return L::WorkbenchRestoreStashFileMessage(c.path, c.stash);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreStashFile(); }});
  s.confirmRows.add<workbench::ConfirmRestoreStashFiles>(
      {C::Undo, false, []() { return L::WorkbenchRestoreStashFilesTitle(); },
       [&s]() {
         const auto& c = *s.confirming<workbench::ConfirmRestoreStashFiles>();
         return L::WorkbenchRestoreStashFilesMessage(confirmCount(c.paths.size()), c.stash);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreStashFile(); }});
  s.confirmRows.add<workbench::ConfirmRestoreCommitFile>(
      {C::Undo, false, []() { return L::WorkbenchRestoreCommitFileTitle(); },
       [&s]() {
         const auto& c = *s.confirming<workbench::ConfirmRestoreCommitFile>();
         return L::WorkbenchRestoreCommitFileMessage(c.path, c.commit);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreCommitFile(); }});
  s.confirmRows.add<workbench::ConfirmStashSelection>(
      {C::Branch, false, []() { return L::WorkbenchStashSelectionTitle(); },
       [&s]() {
         const auto& c = *s.confirming<workbench::ConfirmStashSelection>();
         return L::WorkbenchStashSelectionMessage(confirmCount(c.hunks), confirmCount(c.files)) +
                "\n" + L::WorkbenchStashSelectionMessageLine(c.message);
       },
       []() { return L::WorkbenchStashSelectionNote(); },
       []() { return L::WorkbenchStashSelectionAction(); }});
}

// The palette: staging, discarding, committing, the refresh and the
// workbench's tabs.
void addPaletteCommands(WorkbenchPart& part, SessionPart& s) {
  s.paletteSources.add(200, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    const model::Worktree* st = s.gitStatus ? &*s.gitStatus : nullptr;
    bool unstaged = false;
    if (st) {
      for (const model::Change& c : st->Changes) {
        if (c.Unstaged && !c.Conflict) unstaged = true;
      }
    }
    t.add(paletteGroup::Git, locales::WorkbenchStageAll(), PaletteIcon::Plus,
          [&part] { part.stageAllChanges(); });
    {
      auto& c = t.add(paletteGroup::Git, locales::WorkbenchDiscardUnstaged(), PaletteIcon::Trash,
                      [&part] { part.requestDiscardUnstaged(); });
      if (shownRepoBare(s)) {
        PaletteTable::refuse(c, locales::ErrorsGitBare());
      } else if (shownRepoUnborn(s)) {
        PaletteTable::refuse(c, locales::WorkbenchDiscardUnstagedUnborn());
      } else if (!unstaged) {
        PaletteTable::refuse(c, locales::WorkbenchDiscardUnstagedEmpty());
      }
    }
    {
      // As the change list's discard: a conflicted file is left to the
      // conflict tools, its conflict is not thrown away from here.
      auto& c =
          t.add(paletteGroup::Git, locales::WorkbenchDiscard(), PaletteIcon::Trash, [&part, &s] {
            const std::string path = s.gitSelectedPath();
            if (path.empty()) return;
            if (s.gitStatus) {
              for (const model::Change& ch : s.gitStatus->Changes) {
                if (ch.Path == path && ch.Conflict) return;
              }
            }
            part.requestDiscard(path);
          });
      if (s.gitSelectedPath().empty()) PaletteTable::refuse(c, locales::WorkbenchSelectFile());
    }
    {
      auto& c = t.add(
          paletteGroup::Git, locales::WorkbenchCommit(), PaletteIcon::Check,
          [&part] { part.commit(); }, paletteKeys({"⌘", "⏎"}));
      if ((!st || st->Staged == 0) && !part.gitStageAll && !part.gitAmend) {
        PaletteTable::refuse(c, locales::WorkbenchNothingStaged());
      }
    }
  });
  s.paletteSources.add(260, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchRefresh(), PaletteIcon::Refresh,
          [&s] { s.refreshGit(); });
  });
  s.paletteSources.add(710, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(
        paletteGroup::View, locales::WorkbenchFilesTab(), PaletteIcon::Folder,
        [&s] { s.showWorkbenchTab(WorkbenchTab::Files); }, paletteKeys({"⌘", "1"}));
    t.add(
        paletteGroup::View, locales::WorkbenchChanges(), PaletteIcon::File,
        [&s] { s.showWorkbenchTab(WorkbenchTab::Changes); }, paletteKeys({"⌘", "2"}));
    t.add(
        paletteGroup::View, locales::WorkbenchHistory(), PaletteIcon::History,
        [&s] { s.showWorkbenchTab(WorkbenchTab::History); }, paletteKeys({"⌘", "3"}));
    t.add(
        paletteGroup::View, locales::WorkbenchBranches(), PaletteIcon::Branch,
        [&s] { s.showWorkbenchTab(WorkbenchTab::Branches); }, paletteKeys({"⌘", "4"}));
    t.add(
        paletteGroup::View, locales::WorkbenchStashes(), PaletteIcon::Archive,
        [&s] { s.showWorkbenchTab(WorkbenchTab::Stashes); }, paletteKeys({"⌘", "5"}));
    t.add(
        paletteGroup::View, locales::WorkbenchFilesSearchCommand(), PaletteIcon::Search,
        [&s] { s.showWorkbenchTab(WorkbenchTab::Files); }, paletteKeys({"⌘", "⇧", "F"}));
  });
}

// The banner: a diff that failed to load, a commit a hook stopped (retried,
// or made without the hooks) and a lock left behind.
void addBannerRows(WorkbenchPart& part, SessionPart& s) {
  s.bannerRows.add(170, {kRefreshDiffAction, &locales::WorkbenchRefresh,
                         [&part, &s] { return part.gitDiffFailed && !s.gitSelectedPath().empty(); },
                         [&part] { part.loadGitDiff(); }});
  s.bannerRows.add(260, {kHookRetryAction, &locales::WorkbenchHookRetry,
                         [&s] { return s.errorCode() == "git_hook"; },
                         [&part, &s] {
                           s.clearError();
                           part.commitWithOptions(false);
                         }});
  s.bannerRows.add(270, {kHookSkipAction, &locales::WorkbenchHookSkip,
                         [&s] { return s.errorCode() == "git_hook"; },
                         [&s] { s.requestConfirm(workbench::ConfirmSkipHooks{}); }});
  s.bannerRows.add(190, {kLockClearAction, &locales::WorkbenchLockClear,
                         [&s] { return repoOpen(s) && s.errorCode() == "git_locked"; },
                         [&part] { part.openLockRecovery(); }});
}

// The repository shown and closed: the commit box's owner, the change list
// and the diff of the repository left.
void followRepository(WorkbenchPart& part, SessionPart& s) {
  // A draft typed while a repository opened belongs to the repository the
  // open resolved (a folder inside it opens its top level).
  s.repoEvents.onShown([&part, &s](const std::string&) {
    if (!part.commitDraftKey.empty() && s.gitRepo && !s.gitRepo->Root.empty()) {
      part.commitDraftKey = s.gitRepo->Root;
    }
    part.gitStageAll = part.gitStageAllByDefault;
  });
  s.repoEvents.onClosed([&part, &s] {
    part.gitRecentMessages.clear();
    part.gitRecentMessageRepo.clear();
    part.gitRecentMessagesRead = false;
    part.commitTemplateRepo.clear();
    // The change list and the diff of the repository left: a late load lands
    // nowhere, nor does a preview's, and a batch never goes on in a
    // repository no longer shown.
    part.restoreSelectedPath.clear();
    part.gitDiff = {};
    part.gitDiffShownPath.clear();
    part.gitDiffOwed = false;
    part.gitCountsOwed = false;
    part.gitSelected = -1;
    part.gitSearch.clear();
    part.gitCollapsedDirs.clear();
    part.syncGitRows();  // the rows point into the status just dropped
    part.gitDiffFailed = false;
    part.gitDiffLoad.cancel();
    part.gitStatsLoad.cancel();
    part.cancelGroupBatch();
    part.gitDiffLoading = false;
    part.gitDiffLoadAll = false;
    part.gitCollapsedHunks.clear();
    part.setGitDiffRows({});
    part.gitDiffSelected = -1;
    part.gitDiffChosen.clear();
    part.gitDiffShownIgnoreWS = false;
    part.gitDiffFindRows.reset();
    part.gitDiffFindAt = 0;
    part.clearGitImage();
    part.clearConflictGlance();
    part.closeGitMarkdownPreview();
  });
}

// What the session and the other screens tell the changes, and what they ask
// of them: the queue drawer, the change to reselect, a diff wanted, the
// commit box's owner and message.
void followOtherScreens(WorkbenchPart& part, SessionPart& s) {
  s.events.on<session::ChangeToReselect>(
      [&part](const session::ChangeToReselect& r) { part.restoreSelectedPath = r.path; });
  // A remembered repository shown again on its Changes tab selects the change
  // it had selected.
  s.events.on<session::RecordRestored>([&part](const session::RecordRestored& r) {
    if (r.tab == WorkbenchTab::Changes && !r.selectedPath.empty())
      part.restoreSelectedPath = r.selectedPath;
  });
  // The queue column, a drawer in the compact layout, closes after a choice in it.
  s.events.on<session::QueueChoiceMade>([&part, &s](const session::QueueChoiceMade&) {
    if (s.compactLayout()) part.queueOpen = false;
  });
  // The compact layout's list button: the drawer opens in the AI rail's place,
  // or closes.
  s.requests.handle<workbench::ToggleQueueDrawer>([&part, &s](const workbench::ToggleQueueDrawer&) {
    part.queueOpen = !part.queueOpen;
    if (part.queueOpen) s.requests.ask(ai::CloseRail{});
  });
  // The AI rail opened: the two are never open together.
  s.events.on<ai::RailOpened>([&part](const ai::RailOpened&) { part.queueOpen = false; });
  // The diff the viewer shows, which the AI explains.
  s.shownDiffStaged = &part.gitDiffStaged;
  // Each status read the session makes brings the change list its share.
  s.addStatusShare([&part] { return part.statusReadShare(); });
  // The change list again from the last status, as a setting it follows changed.
  s.requests.handle<workbench::RebuildChangeRows>(
      [&part](const workbench::RebuildChangeRows&) { part.syncGitRows(); });
  // The settings were reset: the queue column takes their width.
  s.requests.handle<workbench::SettingsReset>([&part, &s](const workbench::SettingsReset&) {
    part.workbenchWidth = queueWidthFromSettings(s.settings());
  });
  // A changed file's diff asked from another screen: the Changes tab with the
  // file selected on its side.
  s.events.on<session::ChangeDiffWanted>([&part, &s](const session::ChangeDiffWanted& r) {
    s.selectWorkbenchTab(WorkbenchTab::Changes);
    part.gitDiffStaged = r.staged;
    part.syncGitRows();
    part.reselectGitPath(r.path, r.staged);
    if (s.gitSelectedPath() == r.path) part.loadGitDiff();
    s.refresh();
  });
  // The Changes tab shows: what a status applied while it was hidden owes it.
  s.events.on<session::TabTurned>([&part](const session::TabTurned& t) {
    if (t.tab == WorkbenchTab::Changes) part.loadOwedChanges();
  });
  // The Files tab's preview shares the viewer's wrap.
  s.events.on<files::WrapToggled>([&part](const files::WrapToggled&) { part.toggleGitDiffWrap(); });
  // the commit box: a switch files it under its repository; another screen
  // fills it
  s.events.on<repos::DraftOwnerChanged>([&part](const repos::DraftOwnerChanged& r) {
    if (!r.key.empty()) {
      part.swapCommitDraft(r.key);
      return;
    }
    part.saveCommitDraft();
    part.commitDraftKey.clear();
    part.gitCommitMessage.clear();
  });
  s.events.on<session::CommitMessageOffered>([&part](const session::CommitMessageOffered& r) {
    if (r.onlyIfBlank && !base::TrimSpace(part.gitCommitMessage).empty()) return;
    part.gitCommitMessage = r.message;
  });
  // The diff header's next and previous conflicted file.
  s.requests.handle<workbench::AdjacentConflict>([&part](const workbench::AdjacentConflict& r) {
    part.selectAdjacentConflict(r.direction == workbench::Direction::Previous ? -1 : 1);
  });
}

// The confirmations of a commit (without its hooks, with large files) and of
// the lock files left behind.
void addCommitAndLockActions(WorkbenchPart& part, SessionPart& s) {
  s.confirmActions.add<workbench::ConfirmSkipHooks>(
      [&part, &s](const workbench::ConfirmSkipHooks&) {
        // A fresh hook failure must show a fresh banner.
        s.clearError();
        part.commitWithOptions(true);
      });
  s.confirmActions.add<workbench::ConfirmCommitLFS>(
      [&part](const workbench::ConfirmCommitLFS&) { part.commitConfirmed(); });
  s.requests.handle<workbench::OpenLockRecovery>(
      [&part](const workbench::OpenLockRecovery&) { part.openLockRecovery(); });
  s.confirmActions.add<workbench::ConfirmClearGitLocks>(
      [&part](const workbench::ConfirmClearGitLocks&) { part.clearGitLocks(); });
}

// Discarding and its undo.
void addDiscardActions(WorkbenchPart& part, SessionPart& s) {
  s.requests.handle<workbench::DiscardSelected>(
      [&part](const workbench::DiscardSelected&) { part.discardSelectedChanges(); });
  s.requests.handle<workbench::DiscardFile>([&part](const workbench::DiscardFile& r) {
    if (!part.rejectIfBare()) part.requestDiscard(r.path);
  });
  s.requests.handle<workbench::DiscardUnstaged>(
      [&part](const workbench::DiscardUnstaged&) { part.requestDiscardUnstaged(); });
  s.requests.handle<workbench::DiscardDiffSelection>(
      [&part](const workbench::DiscardDiffSelection&) { part.discardDiffSelection(); });
  s.confirmActions.add<workbench::ConfirmDiscard>([&part](const workbench::ConfirmDiscard& c) {
    if (c.paths.size() < 2) {
      part.discardFiles({c.path});
    } else {
      part.discardFiles(c.paths);
    }
  });
  s.confirmActions.add<workbench::ConfirmDiscardUnstaged>(
      [&part](const workbench::ConfirmDiscardUnstaged& c) {
        part.discardUnstagedChanges(c.paths);
      });
}

// Restoring files from stashes and commits, and the partial stash.
void addRestoreAndStashActions(WorkbenchPart& part, SessionPart& s) {
  s.confirmActions.add<workbench::ConfirmRestoreStashFile>(
      [&part](const workbench::ConfirmRestoreStashFile& c) {
        part.restoreStashFile(c.stash, c.path);
      });
  s.confirmActions.add<workbench::ConfirmRestoreStashFiles>(
      [&part](const workbench::ConfirmRestoreStashFiles& c) {
        part.restoreStashFiles(c.stash, c.paths);
      });
  s.confirmActions.add<workbench::ConfirmRestoreCommitFile>(
      [&part](const workbench::ConfirmRestoreCommitFile& c) {
        part.restoreCommitFile(c.commit, c.path);
      });
  s.events.on<stashes::FileRestoreChosen>([&part](const stashes::FileRestoreChosen& r) {
    part.requestRestoreStashFile(r.stash, r.path);
  });
  s.events.on<stashes::FilesRestoreChosen>([&part](const stashes::FilesRestoreChosen& r) {
    part.requestRestoreStashFiles(r.stash, r.paths);
  });
  s.events.on<history::CommitFileRestoreChosen>([&part](const history::CommitFileRestoreChosen& r) {
    part.requestRestoreCommitFile(r.commit, r.path);
  });

  // the partial stash
  s.requests.handle<workbench::StashSelectedHunks>(
      [&part](const workbench::StashSelectedHunks&) { part.stashSelectedHunks(); });
  s.confirmActions.add<workbench::ConfirmStashSelection>(
      [&part](const workbench::ConfirmStashSelection& c) { part.runStashSelection(c); });
}

}  // namespace

void registerWorkbench(WorkbenchPart& part) {
  SessionPart& s = part.session();
  bindRows(
      part.gitChangeList, part.gitRows, part.gitSelected, &part.gitChosen,
      [](const workbenchRow& r) { return r.key(); },
      [](const workbenchRow& r) { return r.label(); });
  addPaletteCommands(part, s);
  addBannerRows(part, s);
  registerWorkbenchMemory(part);
  followRepository(part, s);
  followOtherScreens(part, s);
  addConfirmRows(s);
  addCommitAndLockActions(part, s);
  addDiscardActions(part, s);
  addRestoreAndStashActions(part, s);
}

}  // namespace larkspire::views

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/lists.h"
#include "views/session/session_part.h"
#include "views/workbench/workbench_memory.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add({"skip-hooks", C::Warning, true, []() { return L::WorkbenchHookSkipTitle(); },
                     []() { return L::WorkbenchHookSkipMessage(); }, nullptr,
                     []() { return L::WorkbenchHookSkipConfirm(); }});
  s.confirmRows.add({"commit-lfs", C::Warning, true, []() { return L::WorkbenchCommitLFSTitle(); },
                     []() { return L::WorkbenchCommitLFSMessage(); }, nullptr,
                     []() { return L::WorkbenchCommit(); }});
  s.confirmRows.add({"clear-git-locks", C::Warning, true, []() { return L::WorkbenchLockTitle(); },
                     [&s]() { return L::WorkbenchLockMessage(confirmCount(s.gitLocks.size())); },
                     [&s]() { return lockNote(s.gitLocks); },
                     []() { return L::WorkbenchLockClear(); }});
  s.confirmRows.add(
      {"discard", C::Trash, true, []() { return L::WorkbenchDiscardTitle(); },
       [&s]() {
         if (s.confirmDiscardPaths.size() < 2) return L::WorkbenchDiscardMessage(s.confirmDiscard);
         return L::WorkbenchDiscardManyMessage(static_cast<int64_t>(s.confirmDiscardPaths.size()));
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchDiscard(); }});
  s.confirmRows.add(
      {"discard-unstaged", C::Warning, true, []() { return L::WorkbenchDiscardUnstagedTitle(); },
       [&s]() {
         return L::WorkbenchDiscardUnstagedMessage(confirmCount(s.confirmDiscardPaths.size()));
       },
       [&s]() {
         std::string note = L::ModalSnapshotNote();
         if (s.confirmConflicts >= 1) {
           note += ' ';
           note += L::WorkbenchDiscardUnstagedConflicts(confirmCount(s.confirmConflicts));
         }
         return note;
       },
       []() { return L::WorkbenchDiscardUnstagedAction(); }});
  s.confirmRows.add(
      {"restore-stash-file", C::Undo, false, []() { return L::WorkbenchRestoreStashFileTitle(); },
       [&s]() { return L::WorkbenchRestoreStashFileMessage(s.confirmDiscard, s.confirmStash); },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreStashFile(); }});
  s.confirmRows.add(
      {"restore-stash-files", C::Undo, false, []() { return L::WorkbenchRestoreStashFilesTitle(); },
       [&s]() {
         return L::WorkbenchRestoreStashFilesMessage(confirmCount(s.confirmDiscardPaths.size()),
                                                     s.confirmStash);
       },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreStashFile(); }});
  s.confirmRows.add(
      {"restore-commit-file", C::Undo, false, []() { return L::WorkbenchRestoreCommitFileTitle(); },
       [&s]() { return L::WorkbenchRestoreCommitFileMessage(s.confirmDiscard, s.confirmStash); },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchRestoreCommitFile(); }});
  s.confirmRows.add({"stash-selection", C::Branch, false,
                     []() { return L::WorkbenchStashSelectionTitle(); },
                     [&s]() {
                       return L::WorkbenchStashSelectionMessage(confirmCount(s.confirmStashHunks),
                                                                confirmCount(s.confirmStashFiles)) +
                              "\n" + L::WorkbenchStashSelectionMessageLine(s.confirmStashMessage);
                     },
                     []() { return L::WorkbenchStashSelectionNote(); },
                     []() { return L::WorkbenchStashSelectionAction(); }});
}

}  // namespace

void registerWorkbench(WorkbenchPart& part) {
  SessionPart& s = part.session();
  bindRows(
      part.gitChangeList, part.gitRows, part.gitSelected, &part.gitChosen,
      [](const workbenchRow& r) { return r.key(); },
      [](const workbenchRow& r) { return r.label(); });
  // The palette: staging, discarding, committing, the refresh and the
  // workbench's tabs.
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
            const std::string path = s.gitSelectedPath;
            if (path.empty()) return;
            if (s.gitStatus) {
              for (const model::Change& ch : s.gitStatus->Changes) {
                if (ch.Path == path && ch.Conflict) return;
              }
            }
            part.requestDiscard(path);
          });
      if (s.gitSelectedPath.empty()) PaletteTable::refuse(c, locales::WorkbenchSelectFile());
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
        [&s] { s.showWorkbenchTab(0); }, paletteKeys({"⌘", "1"}));
    t.add(
        paletteGroup::View, locales::WorkbenchChanges(), PaletteIcon::File,
        [&s] { s.showWorkbenchTab(1); }, paletteKeys({"⌘", "2"}));
    t.add(
        paletteGroup::View, locales::WorkbenchHistory(), PaletteIcon::History,
        [&s] { s.showWorkbenchTab(2); }, paletteKeys({"⌘", "3"}));
    t.add(
        paletteGroup::View, locales::WorkbenchBranches(), PaletteIcon::Branch,
        [&s] { s.showWorkbenchTab(3); }, paletteKeys({"⌘", "4"}));
    t.add(
        paletteGroup::View, locales::WorkbenchStashes(), PaletteIcon::Archive,
        [&s] { s.showWorkbenchTab(4); }, paletteKeys({"⌘", "5"}));
    t.add(
        paletteGroup::View, locales::WorkbenchFilesSearchCommand(), PaletteIcon::Search,
        [&s] { s.showWorkbenchTab(0); }, paletteKeys({"⌘", "⇧", "F"}));
  });
  // The banner: a diff that failed to load, and a commit a hook stopped.
  s.bannerRows.add(170, {BannerAction::RefreshDiff, &locales::WorkbenchRefresh,
                         [&s] { return s.gitDiffFailed && !s.gitSelectedPath.empty(); },
                         [&part] { part.loadGitDiff(); }});
  s.bannerRows.add(260, {BannerAction::HookRetry, &locales::WorkbenchHookRetry,
                         [&s] { return s.errorCode == "git_hook"; },
                         [&part, &s] {
                           s.clearError();
                           part.commitWithOptions(false);
                         }});
  registerWorkbenchMemory(part);
  // the repository's identity and the commit bar's caches are asked afresh
  // A draft typed while a repository opened belongs to the repository the
  // open resolved (a folder inside it opens its top level).
  s.repoEvents.onShown([&part, &s](const std::string&) {
    if (!part.commitDraftKey.empty() && s.gitRepo && !s.gitRepo->Root.empty()) {
      part.commitDraftKey = s.gitRepo->Root;
    }
    part.gitStageAll = part.gitStageAllByDefault;
  });
  s.repoEvents.onClosed([&part, &s] {
    s.gitIdentityLoaded = false;
    s.gitIdentityName.clear();
    s.gitIdentityEmail.clear();
    part.gitRecentMessages.clear();
    part.gitRecentMessageRepo.clear();
    part.commitTemplateRepo.clear();
    // The change list and the diff of the repository left: a late load lands
    // nowhere, nor does a preview's, and a batch never goes on in a
    // repository no longer shown.
    part.restoreSelectedPath.clear();
    part.gitDiff = {};
    part.gitSelected = -1;
    part.gitSearch.clear();
    part.gitCollapsedDirs.clear();
    part.syncGitRows();  // the rows point into the status just dropped
    s.gitDiffFailed = false;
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
    s.gitLocks.clear();
  });
  s.commands.add(Command::ReselectChange,
                 [&part](const CommandArgs& a) { part.restoreSelectedPath = a.target; });
  // The queue column, a drawer in the compact layout, closes after a choice in it.
  s.commands.add(Command::CloseQueueDrawer, [&part, &s](const CommandArgs&) {
    if (s.compactLayout) part.queueOpen = false;
  });
  // The compact layout's list button: the drawer opens in the AI rail's place, or closes.
  s.commands.add(Command::ToggleQueueDrawer, [&part, &s](const CommandArgs&) {
    part.queueOpen = !part.queueOpen;
    if (part.queueOpen) s.commands.run(Command::CloseAIRail);
  });
  // The AI rail opened: the two are never open together.
  s.commands.add(Command::HideQueueDrawer, [&part](const CommandArgs&) { part.queueOpen = false; });
  // The diff the viewer shows, which the AI explains.
  s.shownDiff = &part.gitDiff;
  s.shownDiffStaged = &part.gitDiffStaged;
  // Each status read the session makes brings the change list its share.
  s.statusView = [&part] { return part.statusReadShare(); };
  // The change list again from the last status, as a setting it follows changed.
  s.commands.add(Command::RebuildChangeRows, [&part](const CommandArgs&) { part.syncGitRows(); });
  // The settings were reset: the queue column takes their width.
  s.commands.add(Command::SettingsReset, [&part, &s](const CommandArgs&) {
    part.workbenchWidth = queueWidthFromSettings(s.settings);
  });
  // A changed file's diff asked from another screen: the Changes tab with the
  // file selected on its side.
  s.commands.add(Command::ShowChangeDiff, [&part, &s](const CommandArgs& a) {
    const bool staged = a.number == 1;
    s.workbenchTab = 1;
    part.gitDiffStaged = staged;
    part.syncGitRows();
    part.reselectGitPath(a.target, staged);
    if (s.gitSelectedPath == a.target) part.loadGitDiff();
    s.refresh();
  });
  s.commands.add(Command::ToggleDiffWrap,
                 [&part](const CommandArgs&) { part.toggleGitDiffWrap(); });
  s.commands.add(Command::OpenMarkdownLink,
                 [&part](const CommandArgs& a) { part.openMarkdownLink(a.target); });
  // the commit box: a switch files it under its repository; another screen
  // fills it
  s.commands.add(Command::SwapCommitDraft, [&part](const CommandArgs& a) {
    if (!a.target.empty()) {
      part.swapCommitDraft(a.target);
      return;
    }
    part.saveCommitDraft();
    part.commitDraftKey.clear();
    part.gitCommitMessage.clear();
  });
  s.commands.add(Command::SetCommitMessage, [&part](const CommandArgs& a) {
    if (a.option == "if-blank" && !base::TrimSpace(part.gitCommitMessage).empty()) return;
    part.gitCommitMessage = a.target;
  });
  s.commands.add(Command::CommitPushed, [&s](const CommandArgs&) { s.gitLastCommitAt = {}; });
  // The diff header's next and previous conflicted file.
  s.commands.add(Command::AdjacentConflict, [&part](const CommandArgs& a) {
    part.selectAdjacentConflict(a.number < 0 ? -1 : 1);
  });
  addConfirmRows(s);
  s.confirmActions.add("skip-hooks", [&part, &s]() {
    // A fresh hook failure must show a fresh banner.
    s.clearError();
    part.commitWithOptions(true);
  });
  s.confirmActions.add("commit-lfs", [&part]() { part.commitConfirmed(); });
  s.commands.add(Command::LockRecovery, [&part](const CommandArgs&) { part.openLockRecovery(); });
  s.confirmActions.add("clear-git-locks", [&part]() { part.clearGitLocks(); });

  // discarding and its undo
  s.commands.add(Command::DiscardSelected,
                 [&part](const CommandArgs&) { part.discardSelectedChanges(); });
  s.commands.add(Command::DiscardFile, [&part](const CommandArgs& a) {
    if (!part.rejectIfBare()) part.requestDiscard(a.target);
  });
  s.commands.add(Command::DiscardUnstaged,
                 [&part](const CommandArgs&) { part.requestDiscardUnstaged(); });
  s.commands.add(Command::DiscardDiffSelection,
                 [&part](const CommandArgs&) { part.discardDiffSelection(); });
  s.confirmActions.add("discard", [&part, &s]() {
    if (s.confirmDiscardPaths.size() < 2) {
      part.discardFiles({s.confirmDiscard});
    } else {
      part.discardFiles(s.confirmDiscardPaths);
    }
  });
  s.confirmActions.add("discard-unstaged",
                       [&part, &s]() { part.discardUnstagedChanges(s.confirmDiscardPaths); });

  // restoring files from stashes and commits
  s.confirmActions.add("restore-stash-file", [&part]() { part.restoreStashFile(); });
  s.confirmActions.add("restore-stash-files", [&part, &s]() {
    part.restoreStashFiles(s.confirmStash, s.confirmDiscardPaths);
  });
  s.confirmActions.add("restore-commit-file", [&part]() { part.restoreCommitFile(); });
  s.commands.add(Command::RestoreStashFile, [&part](const CommandArgs& a) {
    part.requestRestoreStashFile(a.target, a.option);
  });
  s.commands.add(Command::RestoreStashFiles, [&part](const CommandArgs& a) {
    part.requestRestoreStashFiles(a.target, a.list);
  });
  s.commands.add(Command::RestoreCommitFile, [&part](const CommandArgs& a) {
    part.requestRestoreCommitFile(a.target, a.option);
  });

  // the partial stash
  s.commands.add(Command::StashSelectedHunks,
                 [&part](const CommandArgs&) { part.stashSelectedHunks(); });
  s.confirmActions.add("stash-selection", [&part]() { part.runStashSelection(); });
}

}  // namespace larkspire::views

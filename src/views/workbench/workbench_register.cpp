#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/workbench/workbench_memory.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"skip-hooks", C::Warning, true,
                       [](const App&) { return L::WorkbenchHookSkipTitle(); },
                       [](const App&) { return L::WorkbenchHookSkipMessage(); }, nullptr,
                       [](const App&) { return L::WorkbenchHookSkipConfirm(); }});
  app.confirmRows.add({"commit-lfs", C::Warning, true,
                       [](const App&) { return L::WorkbenchCommitLFSTitle(); },
                       [](const App&) { return L::WorkbenchCommitLFSMessage(); }, nullptr,
                       [](const App&) { return L::WorkbenchCommit(); }});
  app.confirmRows.add(
      {"clear-git-locks", C::Warning, true, [](const App&) { return L::WorkbenchLockTitle(); },
       [](const App& a) { return L::WorkbenchLockMessage(confirmCount(a.gitLocks.size())); },
       [](const App& a) { return lockNote(a.gitLocks); },
       [](const App&) { return L::WorkbenchLockClear(); }});
  app.confirmRows.add(
      {"discard", C::Trash, true, [](const App&) { return L::WorkbenchDiscardTitle(); },
       [](const App& a) {
         if (a.confirmDiscardPaths.size() < 2) return L::WorkbenchDiscardMessage(a.confirmDiscard);
         return L::WorkbenchDiscardManyMessage(static_cast<int64_t>(a.confirmDiscardPaths.size()));
       },
       [](const App&) { return L::ModalSnapshotNote(); },
       [](const App&) { return L::WorkbenchDiscard(); }});
  app.confirmRows.add(
      {"discard-unstaged", C::Warning, true,
       [](const App&) { return L::WorkbenchDiscardUnstagedTitle(); },
       [](const App& a) {
         return L::WorkbenchDiscardUnstagedMessage(confirmCount(a.confirmDiscardPaths.size()));
       },
       [](const App& a) {
         std::string note = L::ModalSnapshotNote();
         if (a.confirmConflicts >= 1) {
           note += ' ';
           note += L::WorkbenchDiscardUnstagedConflicts(confirmCount(a.confirmConflicts));
         }
         return note;
       },
       [](const App&) { return L::WorkbenchDiscardUnstagedAction(); }});
  app.confirmRows.add({"restore-stash-file", C::Undo, false,
                       [](const App&) { return L::WorkbenchRestoreStashFileTitle(); },
                       [](const App& a) {
                         return L::WorkbenchRestoreStashFileMessage(a.confirmDiscard,
                                                                    a.confirmStash);
                       },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchRestoreStashFile(); }});
  app.confirmRows.add({"restore-stash-files", C::Undo, false,
                       [](const App&) { return L::WorkbenchRestoreStashFilesTitle(); },
                       [](const App& a) {
                         return L::WorkbenchRestoreStashFilesMessage(
                             confirmCount(a.confirmDiscardPaths.size()), a.confirmStash);
                       },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchRestoreStashFile(); }});
  app.confirmRows.add({"restore-commit-file", C::Undo, false,
                       [](const App&) { return L::WorkbenchRestoreCommitFileTitle(); },
                       [](const App& a) {
                         return L::WorkbenchRestoreCommitFileMessage(a.confirmDiscard,
                                                                     a.confirmStash);
                       },
                       [](const App&) { return L::ModalSnapshotNote(); },
                       [](const App&) { return L::WorkbenchRestoreCommitFile(); }});
  app.confirmRows.add({"stash-selection", C::Branch, false,
                       [](const App&) { return L::WorkbenchStashSelectionTitle(); },
                       [](const App& a) {
                         return L::WorkbenchStashSelectionMessage(
                                    confirmCount(a.confirmStashHunks),
                                    confirmCount(a.confirmStashFiles)) +
                                "\n" + L::WorkbenchStashSelectionMessageLine(a.confirmStashMessage);
                       },
                       [](const App&) { return L::WorkbenchStashSelectionNote(); },
                       [](const App&) { return L::WorkbenchStashSelectionAction(); }});
}

}  // namespace

void registerWorkbench(App& app) {
  // The palette: staging, discarding, committing, the refresh and the
  // workbench's tabs.
  app.paletteSources.add(200, [&app](PaletteTable& t) {
    if (!repoOpen(app)) return;
    const model::Worktree* st = app.gitStatus ? &*app.gitStatus : nullptr;
    bool unstaged = false;
    if (st) {
      for (const model::Change& c : st->Changes) {
        if (c.Unstaged && !c.Conflict) unstaged = true;
      }
    }
    t.add(paletteGroup::Git, locales::WorkbenchStageAll(), PaletteIcon::Plus,
          [&app] { app.stageAllChanges(); });
    {
      auto& c = t.add(paletteGroup::Git, locales::WorkbenchDiscardUnstaged(), PaletteIcon::Trash,
                      [&app] { app.requestDiscardUnstaged(); });
      if (shownRepoBare(app)) {
        PaletteTable::refuse(c, locales::ErrorsGitBare());
      } else if (shownRepoUnborn(app)) {
        PaletteTable::refuse(c, locales::WorkbenchDiscardUnstagedUnborn());
      } else if (!unstaged) {
        PaletteTable::refuse(c, locales::WorkbenchDiscardUnstagedEmpty());
      }
    }
    {
      // As the change list's discard: a conflicted file is left to the
      // conflict tools, its conflict is not thrown away from here.
      auto& c = t.add(paletteGroup::Git, locales::WorkbenchDiscard(), PaletteIcon::Trash, [&app] {
        const std::string path = app.gitSelectedPath;
        if (path.empty()) return;
        if (app.gitStatus) {
          for (const model::Change& ch : app.gitStatus->Changes) {
            if (ch.Path == path && ch.Conflict) return;
          }
        }
        app.requestDiscard(path);
      });
      if (app.gitSelectedPath.empty()) PaletteTable::refuse(c, locales::WorkbenchSelectFile());
    }
    {
      auto& c = t.add(
          paletteGroup::Git, locales::WorkbenchCommit(), PaletteIcon::Check,
          [&app] { app.commit(); }, paletteKeys({"⌘", "⏎"}));
      if ((!st || st->Staged == 0) && !app.gitStageAll && !app.gitAmend) {
        PaletteTable::refuse(c, locales::WorkbenchNothingStaged());
      }
    }
  });
  app.paletteSources.add(260, [&app](PaletteTable& t) {
    if (!repoOpen(app)) return;
    t.add(paletteGroup::Git, locales::WorkbenchRefresh(), PaletteIcon::Refresh,
          [&app] { app.refreshGit(); });
  });
  app.paletteSources.add(710, [&app](PaletteTable& t) {
    if (!repoOpen(app)) return;
    t.add(
        paletteGroup::View, locales::WorkbenchFilesTab(), PaletteIcon::Folder,
        [&app] { app.showWorkbenchTab(0); }, paletteKeys({"⌘", "1"}));
    t.add(
        paletteGroup::View, locales::WorkbenchChanges(), PaletteIcon::File,
        [&app] { app.showWorkbenchTab(1); }, paletteKeys({"⌘", "2"}));
    t.add(
        paletteGroup::View, locales::WorkbenchHistory(), PaletteIcon::History,
        [&app] { app.showWorkbenchTab(2); }, paletteKeys({"⌘", "3"}));
    t.add(
        paletteGroup::View, locales::WorkbenchBranches(), PaletteIcon::Branch,
        [&app] { app.showWorkbenchTab(3); }, paletteKeys({"⌘", "4"}));
    t.add(
        paletteGroup::View, locales::WorkbenchStashes(), PaletteIcon::Archive,
        [&app] { app.showWorkbenchTab(4); }, paletteKeys({"⌘", "5"}));
    t.add(
        paletteGroup::View, locales::WorkbenchFilesSearchCommand(), PaletteIcon::Search,
        [&app] { app.showWorkbenchTab(0); }, paletteKeys({"⌘", "⇧", "F"}));
  });
  // The banner: a diff that failed to load, and a commit a hook stopped.
  app.bannerRows.add(170, {BannerAction::RefreshDiff, &locales::WorkbenchRefresh,
                           [&app] { return app.gitDiffFailed && !app.gitSelectedPath.empty(); },
                           [&app] { app.loadGitDiff(); }});
  app.bannerRows.add(260, {BannerAction::HookRetry, &locales::WorkbenchHookRetry,
                           [&app] { return app.errorCode == "git_hook"; },
                           [&app] {
                             app.clearError();
                             app.commitWithOptions(false);
                           }});
  registerWorkbenchMemory(app);
  // the repository's identity and the commit bar's caches are asked afresh
  // A draft typed while a repository opened belongs to the repository the
  // open resolved (a folder inside it opens its top level).
  app.repoEvents.onShown([&app](const std::string&) {
    if (!app.commitDraftKey.empty() && app.gitRepo && !app.gitRepo->Root.empty()) {
      app.commitDraftKey = app.gitRepo->Root;
    }
  });
  app.repoEvents.onClosed([&app] {
    app.gitIdentityLoaded = false;
    app.gitIdentityName.clear();
    app.gitIdentityEmail.clear();
    app.gitRecentMessages.clear();
    app.gitRecentMessageRepo.clear();
    app.commitTemplateRepo.clear();
  });
  // The queue column, a drawer in the compact layout, closes after a choice in it.
  app.commands.add(Command::CloseQueueDrawer, [&app](const CommandArgs&) {
    if (app.compactLayout) app.queueOpen = false;
  });
  // The AI rail opened: the two are never open together.
  app.commands.add(Command::HideQueueDrawer, [&app](const CommandArgs&) { app.queueOpen = false; });
  // The diff the viewer shows, which the AI explains.
  app.shownDiff = &app.gitDiff;
  app.shownDiffStaged = &app.gitDiffStaged;
  // The status read the session asks for after a write.
  app.commands.add(Command::RefreshStatus, [&app](const CommandArgs&) { app.refreshGit(); });
  // The change list again from the last status, as a setting it follows changed.
  app.commands.add(Command::RebuildChangeRows, [&app](const CommandArgs&) { app.syncGitRows(); });
  // The settings were reset: the queue column takes their width.
  app.commands.add(Command::SettingsReset, [&app](const CommandArgs&) {
    app.workbenchWidth = queueWidthFromSettings(app.settings);
  });
  // A changed file's diff asked from another screen: the Changes tab with the
  // file selected on its side.
  app.commands.add(Command::ShowChangeDiff, [&app](const CommandArgs& a) {
    const bool staged = a.number == 1;
    app.workbenchTab = 1;
    app.gitDiffStaged = staged;
    app.syncGitRows();
    app.reselectGitPath(a.target, staged);
    if (app.gitSelectedPath == a.target) app.loadGitDiff();
    app.refresh();
  });
  app.commands.add(Command::ToggleDiffWrap,
                   [&app](const CommandArgs&) { app.toggleGitDiffWrap(); });
  app.commands.add(Command::OpenMarkdownLink,
                   [&app](const CommandArgs& a) { app.openMarkdownLink(a.target); });
  // the commit box: a switch files it under its repository; another screen
  // fills it
  app.commands.add(Command::SwapCommitDraft, [&app](const CommandArgs& a) {
    if (!a.target.empty()) {
      app.swapCommitDraft(a.target);
      return;
    }
    app.saveCommitDraft();
    app.commitDraftKey.clear();
    app.gitCommitMessage.clear();
  });
  app.commands.add(Command::SetCommitMessage, [&app](const CommandArgs& a) {
    if (a.option == "if-blank" && !base::TrimSpace(app.gitCommitMessage).empty()) return;
    app.gitCommitMessage = a.target;
  });
  app.commands.add(Command::CommitPushed, [&app](const CommandArgs&) { app.gitLastCommitAt = {}; });
  // The diff header's next and previous conflicted file.
  app.commands.add(Command::AdjacentConflict, [&app](const CommandArgs& a) {
    app.selectAdjacentConflict(a.number < 0 ? -1 : 1);
  });
  addConfirmRows(app);
  app.confirmActions.add("skip-hooks", [](App& a) {
    // A fresh hook failure must show a fresh banner.
    a.clearError();
    a.commitWithOptions(true);
  });
  app.confirmActions.add("commit-lfs", [](App& a) { a.commitConfirmed(); });
  app.commands.add(Command::LockRecovery, [&app](const CommandArgs&) { app.openLockRecovery(); });
  app.confirmActions.add("clear-git-locks", [](App& a) { a.clearGitLocks(); });

  // discarding and its undo
  app.commands.add(Command::DiscardSelected,
                   [&app](const CommandArgs&) { app.discardSelectedChanges(); });
  app.commands.add(Command::DiscardFile, [&app](const CommandArgs& a) {
    if (!app.rejectIfBare()) app.requestDiscard(a.target);
  });
  app.commands.add(Command::DiscardUnstaged,
                   [&app](const CommandArgs&) { app.requestDiscardUnstaged(); });
  app.commands.add(Command::DiscardDiffSelection,
                   [&app](const CommandArgs&) { app.discardDiffSelection(); });
  app.confirmActions.add("discard", [](App& a) {
    if (a.confirmDiscardPaths.size() < 2) {
      a.discardFiles({a.confirmDiscard});
    } else {
      a.discardFiles(a.confirmDiscardPaths);
    }
  });
  app.confirmActions.add("discard-unstaged",
                         [](App& a) { a.discardUnstagedChanges(a.confirmDiscardPaths); });

  // restoring files from stashes and commits
  app.confirmActions.add("restore-stash-file", [](App& a) { a.restoreStashFile(); });
  app.confirmActions.add("restore-stash-files", [](App& a) {
    a.restoreStashFiles(a.confirmStash, a.confirmDiscardPaths);
  });
  app.confirmActions.add("restore-commit-file", [](App& a) { a.restoreCommitFile(); });
  app.commands.add(Command::RestoreStashFile, [&app](const CommandArgs& a) {
    app.requestRestoreStashFile(a.target, a.option);
  });
  app.commands.add(Command::RestoreStashFiles, [&app](const CommandArgs& a) {
    app.requestRestoreStashFiles(a.target, a.list);
  });
  app.commands.add(Command::RestoreCommitFile, [&app](const CommandArgs& a) {
    app.requestRestoreCommitFile(a.target, a.option);
  });

  // the partial stash
  app.commands.add(Command::StashSelectedHunks,
                   [&app](const CommandArgs&) { app.stashSelectedHunks(); });
  app.confirmActions.add("stash-selection", [](App& a) { a.runStashSelection(); });
}

}  // namespace larkspire::views

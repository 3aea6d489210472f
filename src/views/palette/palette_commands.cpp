// The palette's table of commands: what the window can do now, in a fixed
// order, each with its hint, the reason it is unavailable and its action.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"
#include "views/framework/format.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using G = paletteGroup;
using I = PaletteIcon;

// A shortcut hint written for the running system.
std::string keys(std::vector<std::string> symbols) {
  return shortcutFor(runningSystem(), symbols);
}

// Collects the rows in order.
struct Table {
  std::vector<paletteCommand> out;

  paletteCommand& add(G group, std::string label, I icon, std::function<void()> run = {},
                      std::string hint = {}) {
    out.push_back(
        paletteCommand{group, std::move(label), std::move(hint), {}, icon, std::move(run)});
    return out.back();
  }
};

// Disables a command with the reason shown in its place.
void refuse(paletteCommand& cmd, std::string reason) {
  cmd.reason = std::move(reason);
  cmd.run = nullptr;
}

}  // namespace

std::vector<paletteCommand> PalettePart::paletteCommands() {
  App& a = app();
  Table t;
  t.out.reserve(80);

  // Always: the repository group.
  t.add(
      G::Repository, L::WorkbenchOpenRepo(), I::Folder, [&a] { a.openRepoDialog(); },
      keys({"⌘", "O"}));
  t.add(G::Repository, L::WorkbenchClone(), I::Download, [&a] {
    a.commands.run(Command::Clone);
    a.refresh();
  });
  const bool windows = a.WindowHostAvailable();
  const bool open = a.gitRepo && !a.gitRepo->Root.empty();
  if (windows) {
    t.add(
        G::Repository, L::MenuNewWindow(), I::Window, [&a] { a.NewWindow(); }, keys({"⌘", "N"}));
    t.add(G::Repository, L::MenuNewWindowWithRepo(), I::Window,
          [&a] { a.NewWindowWithRepository(); });
    if (open) {
      const std::string root = a.gitRepo->Root;
      t.add(
          G::Repository, L::WorkbenchOpenInNewWindow(), I::Window,
          [&a, root] { a.OpenRepoInNewWindow(root); }, root);
    }
  }
  const size_t recent = std::min<size_t>(a.gitRecent.size(), 8);
  for (size_t i = 0; i < recent; ++i) {
    const model::RecentRepo& r = a.gitRecent[i];
    const std::string_view name = base::TrimSpace(r.Name);
    const std::string path = r.Path;
    t.add(
        G::Repository, L::WorkbenchOpenRecentRepo(name.empty() ? path : std::string(name)),
        I::Clock, [&a, path] { a.openRepo(path); }, path);
  }
  for (paletteCommand& c : a.projectPaletteCommands()) t.out.push_back(std::move(c));

  if (open) {
    const model::Repo& repo = *a.gitRepo;
    const model::Worktree* st = a.gitStatus ? &*a.gitStatus : nullptr;
    const bool bare = repo.Bare || (st && st->Bare);
    const bool unborn = st ? st->Unborn : repo.Unborn;
    const std::string head = st ? std::string(base::TrimSpace(st->Head)) : std::string();
    const bool busy = st && !st->Operation.Kind.empty();
    bool unstaged = false, untracked = false;
    if (st) {
      for (const model::Change& c : st->Changes) {
        if (c.Unstaged && !c.Conflict) unstaged = true;
        if (c.Untracked) untracked = true;
      }
    }
    const std::string selected = a.gitSelectedPath;
    const bool noRemotes = a.gitRemotes.empty();

    t.add(G::Git, L::WorkbenchStageAll(), I::Plus, [&a] { a.stageAllChanges(); });
    {
      auto& c = t.add(G::Git, L::WorkbenchDiscardUnstaged(), I::Trash,
                      [&a] { a.requestDiscardUnstaged(); });
      if (bare) {
        refuse(c, L::ErrorsGitBare());
      } else if (unborn) {
        refuse(c, L::WorkbenchDiscardUnstagedUnborn());
      } else if (!unstaged) {
        refuse(c, L::WorkbenchDiscardUnstagedEmpty());
      }
    }
    {
      // As the change list's discard: a conflicted file is left to the
      // conflict tools, its conflict is not thrown away from here.
      auto& c = t.add(G::Git, L::WorkbenchDiscard(), I::Trash, [&a] {
        const std::string path = a.gitSelectedPath;
        if (path.empty()) return;
        if (a.gitStatus) {
          for (const model::Change& ch : a.gitStatus->Changes) {
            if (ch.Path == path && ch.Conflict) return;
          }
        }
        a.requestDiscard(path);
      });
      if (selected.empty()) refuse(c, L::WorkbenchSelectFile());
    }
    {
      auto& c = t.add(
          G::Git, L::WorkbenchCommit(), I::Check, [&a] { a.commit(); }, keys({"⌘", "⏎"}));
      if ((!st || st->Staged == 0) && !a.gitStageAll && !a.gitAmend) {
        refuse(c, L::WorkbenchNothingStaged());
      }
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchUndoCommit(), I::Undo,
                      [&a, head] { a.requestUndoCommit(head, {}, {}); });
      if (bare) {
        refuse(c, L::ErrorsGitBare());
      } else if (unborn || head.empty()) {
        refuse(c, L::WorkbenchUndoCommitUnavailable());
      } else if (busy) {
        refuse(c, L::WorkbenchOperationBusy());
      }
    }
    t.add(G::Git, L::WorkbenchFetch(), I::Download, [&a] { a.syncFetchRemote(""); });
    t.add(G::Git, L::WorkbenchFetchTags(), I::Tag, [&a] { a.fetchTags(""); });
    {
      auto& c = t.add(G::Git, L::WorkbenchPull(), I::Download, [&a] { a.syncPull(); });
      if (!st || base::TrimSpace(st->Upstream).empty()) refuse(c, L::WorkbenchNoUpstream());
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchPullFrom(), I::Download, [&a] { a.openPullFrom(); });
      if (noRemotes) refuse(c, L::WorkbenchNoRemotes());
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchPushAs(), I::Upload, [&a] { a.openPushAs(); });
      if (noRemotes) refuse(c, L::WorkbenchNoRemotes());
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchPullRequests(), I::Cloud, [&a] { a.openPullRequests(); });
      if (!a.services.Forge) refuse(c, L::WorkbenchPullRequestsUnavailable());
    }
    t.add(
        G::Git, L::WorkbenchPush(), I::Upload, [&a] { a.runOnShownRepo(Command::Push); },
        keys({"⌘", "⇧", "P"}));
    t.add(G::Git, L::WorkbenchForcePush(), I::Upload, [&a] { a.requestForcePush(); });
    t.add(G::Git, L::WorkbenchRefresh(), I::Refresh, [&a] { a.refreshGit(); });
    {
      auto& cont = t.add(G::Git, L::WorkbenchContinue(), I::Play, [&a] { a.continueOperation(); });
      auto& skip =
          t.add(G::Git, L::WorkbenchOperationSkip(), I::Forward, [&a] { a.skipOperation(); });
      auto& abort =
          t.add(G::Git, L::WorkbenchAbort(), I::Stop, [&a] { a.requestAbortOperation(); });
      if (!busy) {
        cont.run = nullptr;
        skip.run = nullptr;
        abort.run = nullptr;
      }
      // Offered only where the operation banner offers it: Git can skip a
      // step of a rebase, am, cherry-pick or revert, not of a merge.
      if (!a.canSkipOperation()) skip.run = nullptr;
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchRerereOpen(), I::Shield,
                      [&a] { a.commands.run(Command::Rerere); });
      if (bare) refuse(c, L::ErrorsGitBare());
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchBisectRunAction(), I::Search,
                      [&a] { a.commands.run(Command::BisectRun); });
      if (bare) refuse(c, L::ErrorsGitBare());
    }
    {
      auto& c = t.add(G::Git, L::WorkbenchThreeWay(), I::Merge, [&a] {
        a.commands.run(Command::ThreeWay, CommandArgs{.target = a.gitSelectedPath});
      });
      if (selected.empty()) refuse(c, L::WorkbenchSelectFile());
    }
    t.add(G::Git, L::WorkbenchApplyPatch(), I::File, [&a] { a.commands.run(Command::ApplyPatch); });
    t.add(G::Git, L::WorkbenchApplyClipboardPatch(), I::File,
          [&a] { a.commands.run(Command::ApplyClipboardPatch); });
    t.add(G::Git, L::WorkbenchApplyMailbox(), I::File,
          [&a] { a.commands.run(Command::ApplyMailbox); });
    t.add(G::Git, L::WorkbenchExportBundle(), I::Archive,
          [&a] { a.commands.run(Command::ExportBundle); });
    t.add(G::Git, L::WorkbenchImportBundle(), I::Archive,
          [&a] { a.commands.run(Command::ImportBundle); });
    {
      auto& c = t.add(G::Git, L::WorkbenchCleanUntracked(), I::Trash,
                      [&a] { a.requestCleanUntracked(); });
      if (!untracked) refuse(c, L::WorkbenchNoUntracked());
    }
    t.add(G::Git, L::WorkbenchLFSPatterns(), I::Layers,
          [&a] { a.commands.run(Command::LFSPatterns); });
    t.add(G::Git, L::WorkbenchLFSLocks(), I::Layers, [&a] { a.commands.run(Command::LFSLocks); });
    t.add(G::Git, L::WorkbenchUpdateSubmodules(), I::Refresh,
          [&a] { a.commands.run(Command::UpdateSubmodules); });

    t.add(G::Branch, L::WorkbenchCreateBranch(), I::Branch, [&a] { a.openCreateBranchFrom(""); });
    t.add(G::Branch, L::WorkbenchDeleteMerged(), I::Trash,
          [&a] { a.requestDeleteMergedBranches(); });
    t.add(G::Branch, L::WorkbenchTags(), I::Tag, [&a] { a.commands.run(Command::Tags); });
    t.add(G::Branch, L::WorkbenchRemotes(), I::Cloud, [&a] { a.openRemotes(); });
    t.add(G::Branch, L::WorkbenchReflog(), I::History, [&a] { a.openReflog(); });
    t.add(G::Branch, L::WorkbenchRewrites(), I::History,
          [&a] { a.commands.run(Command::Rewrites); });
    t.add(G::Branch, L::WorkbenchRecovery(), I::Shield, [&a] { a.openRecovery(); });
    t.add(G::Branch, L::WorkbenchWorktrees(), I::Layers,
          [&a] { a.commands.run(Command::Worktrees); });
    t.add(G::Branch, L::WorkbenchSubmodules(), I::Layers,
          [&a] { a.commands.run(Command::Submodules); });
    t.add(G::Branch, L::WorkbenchHooks(), I::Terminal, [&a] { a.commands.run(Command::Hooks); });
    t.add(G::Branch, L::WorkbenchSparseCheckout(), I::Layers,
          [&a] { a.commands.run(Command::SparseCheckout); });
    t.add(G::Branch, L::WorkbenchMaintenance(), I::Shield,
          [&a] { a.commands.run(Command::Maintenance); });

    {
      auto& c = t.add(G::Stash, L::WorkbenchStashCreate(), I::Archive, [&a] { a.createStash(); });
      if (a.stashableCount() == 0) refuse(c, L::WorkbenchStashNothing());
    }

    t.add(
        G::View, L::QuickOpenCommand(), I::Search, [&a] { a.commands.run(Command::QuickOpen); },
        keys({"⌘", "P"}));
    t.add(
        G::View, L::WorkbenchFilesTab(), I::Folder, [&a] { a.showWorkbenchTab(0); },
        keys({"⌘", "1"}));
    t.add(
        G::View, L::WorkbenchChanges(), I::File, [&a] { a.showWorkbenchTab(1); }, keys({"⌘", "2"}));
    t.add(
        G::View, L::WorkbenchHistory(), I::History, [&a] { a.showWorkbenchTab(2); },
        keys({"⌘", "3"}));
    t.add(
        G::View, L::WorkbenchBranches(), I::Branch, [&a] { a.showWorkbenchTab(3); },
        keys({"⌘", "4"}));
    t.add(
        G::View, L::WorkbenchStashes(), I::Archive, [&a] { a.showWorkbenchTab(4); },
        keys({"⌘", "5"}));
    t.add(
        G::View, L::WorkbenchFilesSearchCommand(), I::Search, [&a] { a.showWorkbenchTab(0); },
        keys({"⌘", "⇧", "F"}));
    t.add(G::View, L::WorkbenchGitOutput(), I::Terminal, [&a] {
      a.outputOpen = true;
      a.commands.run(Command::GitOutput);
      a.refresh();
    });

    t.add(G::AI, L::WorkbenchAIGenerate(), I::Sparkle,
          [&a] { a.commands.run(Command::AIDraftCommit); });
    t.add(G::AI, L::WorkbenchReviewChanges(), I::Sparkle, [&a] { a.openReview(); });
    t.add(G::AI, L::WorkbenchBranchReview(), I::Sparkle,
          [&a] { a.commands.run(Command::BranchReview); });
    t.add(G::AI, L::WorkbenchAIExplain(), I::Sparkle, [&a] { a.commands.run(Command::AIExplain); });
    if (a.lfsUsed) {
      t.add(G::Git, L::WorkbenchPullLFS(), I::Download, [&a] { a.pullLFS(); });
    }
  }

  // Always, last.
  t.add(G::View, L::NavWorkspace(), I::Globe, [&a] { a.openWorkspace(); });
  t.add(G::AI, L::WorkbenchAIRail(), I::Sparkle, [&a] { a.commands.run(Command::ToggleAIRail); });
  t.add(
      G::Preferences, L::SettingsTitle(), I::Settings, [&a] { a.Preferences(); }, keys({"⌘", ","}));
  t.add(G::Preferences, L::WorkbenchGitConfig(), I::Settings,
        [&a] { a.commands.run(Command::GitConfig); });
  t.add(G::Preferences, L::WorkbenchNewRepository(), I::Plus,
        [&a] { a.commands.run(Command::NewRepository); });
  t.add(G::Preferences, L::SettingsLanguage(), I::Globe, [&a] { a.toggleLocale(); });
  t.add(G::Preferences, L::SettingsTheme(), I::Sun, [&a] { a.cyclePaletteTheme(); });
  return std::move(t.out);
}

}  // namespace larkspire::views

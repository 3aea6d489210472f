// The palette's commands: the union of what every feature registered, and
// the sources of the features that still reach the window's whole state.

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/app.h"

namespace larkspire::views {
namespace {

namespace L = locales;
using G = paletteGroup;
using I = PaletteIcon;

}  // namespace

std::vector<paletteCommand> PalettePart::paletteCommands() {
  return session().paletteSources.build();
}

void registerPaletteSources(App& a) {
  PaletteSources& sources = a.paletteSources;
  sources.add(100, [&a](PaletteTable& t) {
    t.add(
        G::Repository, L::WorkbenchOpenRepo(), I::Folder, [&a] { a.openRepoDialog(); },
        paletteKeys({"⌘", "O"}));
  });
  sources.add(130, [&a](PaletteTable& t) {
    const size_t recent = std::min<size_t>(a.gitRecent.size(), 8);
    for (size_t i = 0; i < recent; ++i) {
      const model::RecentRepo& r = a.gitRecent[i];
      const std::string_view name = base::TrimSpace(r.Name);
      const std::string path = r.Path;
      t.add(
          G::Repository, L::WorkbenchOpenRecentRepo(name.empty() ? path : std::string(name)),
          I::Clock, [&a, path] { a.openRepo(path); }, path);
    }
  });
  sources.add(200, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    const model::Worktree* st = a.gitStatus ? &*a.gitStatus : nullptr;
    bool unstaged = false;
    if (st) {
      for (const model::Change& c : st->Changes) {
        if (c.Unstaged && !c.Conflict) unstaged = true;
      }
    }
    t.add(G::Git, L::WorkbenchStageAll(), I::Plus, [&a] { a.stageAllChanges(); });
    {
      auto& c = t.add(G::Git, L::WorkbenchDiscardUnstaged(), I::Trash,
                      [&a] { a.requestDiscardUnstaged(); });
      if (shownRepoBare(a)) {
        PaletteTable::refuse(c, L::ErrorsGitBare());
      } else if (shownRepoUnborn(a)) {
        PaletteTable::refuse(c, L::WorkbenchDiscardUnstagedUnborn());
      } else if (!unstaged) {
        PaletteTable::refuse(c, L::WorkbenchDiscardUnstagedEmpty());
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
      if (a.gitSelectedPath.empty()) PaletteTable::refuse(c, L::WorkbenchSelectFile());
    }
    {
      auto& c = t.add(
          G::Git, L::WorkbenchCommit(), I::Check, [&a] { a.commit(); }, paletteKeys({"⌘", "⏎"}));
      if ((!st || st->Staged == 0) && !a.gitStageAll && !a.gitAmend) {
        PaletteTable::refuse(c, L::WorkbenchNothingStaged());
      }
    }
  });
  sources.add(210, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    const std::string head =
        a.gitStatus ? std::string(base::TrimSpace(a.gitStatus->Head)) : std::string();
    auto& c = t.add(G::Git, L::WorkbenchUndoCommit(), I::Undo,
                    [&a, head] { a.requestUndoCommit(head, {}, {}); });
    if (shownRepoBare(a)) {
      PaletteTable::refuse(c, L::ErrorsGitBare());
    } else if (shownRepoUnborn(a) || head.empty()) {
      PaletteTable::refuse(c, L::WorkbenchUndoCommitUnavailable());
    } else if (operationInProgress(a)) {
      PaletteTable::refuse(c, L::WorkbenchOperationBusy());
    }
  });
  sources.add(260, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(G::Git, L::WorkbenchRefresh(), I::Refresh, [&a] { a.refreshGit(); });
  });
  sources.add(700, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(
        G::View, L::QuickOpenCommand(), I::Search, [&a] { a.commands.run(Command::QuickOpen); },
        paletteKeys({"⌘", "P"}));
  });
  sources.add(710, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(
        G::View, L::WorkbenchFilesTab(), I::Folder, [&a] { a.showWorkbenchTab(0); },
        paletteKeys({"⌘", "1"}));
    t.add(
        G::View, L::WorkbenchChanges(), I::File, [&a] { a.showWorkbenchTab(1); },
        paletteKeys({"⌘", "2"}));
    t.add(
        G::View, L::WorkbenchHistory(), I::History, [&a] { a.showWorkbenchTab(2); },
        paletteKeys({"⌘", "3"}));
    t.add(
        G::View, L::WorkbenchBranches(), I::Branch, [&a] { a.showWorkbenchTab(3); },
        paletteKeys({"⌘", "4"}));
    t.add(
        G::View, L::WorkbenchStashes(), I::Archive, [&a] { a.showWorkbenchTab(4); },
        paletteKeys({"⌘", "5"}));
    t.add(
        G::View, L::WorkbenchFilesSearchCommand(), I::Search, [&a] { a.showWorkbenchTab(0); },
        paletteKeys({"⌘", "⇧", "F"}));
  });
  sources.add(800, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(G::AI, L::WorkbenchAIGenerate(), I::Sparkle,
          [&a] { a.commands.run(Command::AIDraftCommit); });
  });
  sources.add(810, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(G::AI, L::WorkbenchReviewChanges(), I::Sparkle, [&a] { a.openReview(); });
  });
  sources.add(830, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(G::AI, L::WorkbenchAIExplain(), I::Sparkle, [&a] { a.commands.run(Command::AIExplain); });
  });
  sources.add(840, [&a](PaletteTable& t) {
    if (!repoOpen(a) || !a.lfsUsed) return;
    t.add(G::Git, L::WorkbenchPullLFS(), I::Download, [&a] { a.pullLFS(); });
  });
  sources.add(910, [&a](PaletteTable& t) {
    t.add(G::AI, L::WorkbenchAIRail(), I::Sparkle, [&a] { a.commands.run(Command::ToggleAIRail); });
  });
  sources.add(950, [&a](PaletteTable& t) {
    t.add(G::Preferences, L::SettingsLanguage(), I::Globe, [&a] { a.toggleLocale(); });
  });
  sources.add(960, [&a](PaletteTable& t) {
    t.add(G::Preferences, L::SettingsTheme(), I::Sun, [&a] { a.cyclePaletteTheme(); });
  });
}

}  // namespace larkspire::views

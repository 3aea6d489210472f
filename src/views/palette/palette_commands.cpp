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

// Each source runs again when the table is built, so the tests in its body see the state of that
// moment. The sources and the commands' steps hold a by reference, so the window must outlive
// both.
void registerPaletteSources(App& a) {
  PaletteSources& sources = a.paletteSources;
  sources.add(200, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    // Used only while the table is being built; the steps capture a and not this pointer, as the
    // status may have been replaced by the time a command runs.
    const model::Worktree* st = a.gitStatus ? &*a.gitStatus : nullptr;
    bool unstaged = false;
    if (st) {
      for (const model::Change& c : st->Changes) {
        // A conflicted file does not count, so with nothing but conflicts the discard of unstaged
        // changes is refused as empty.
        if (c.Unstaged && !c.Conflict) unstaged = true;
      }
    }
    t.add(G::Git, L::WorkbenchStageAll(), I::Plus, [&a] { a.stageAllChanges(); });
    {
      auto& c = t.add(G::Git, L::WorkbenchDiscardUnstaged(), I::Trash,
                      [&a] { a.requestDiscardUnstaged(); });
      // The first test that holds gives the reason. A missing status leaves unstaged false and so
      // ends in the last one, unless the repository is bare or unborn.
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
        // Read when the command runs, not when the table was built, so the empty case is tested
        // again.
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
      // With nothing staged, staging everything or amending still keeps the commit on offer; a
      // missing status counts as nothing staged.
      if ((!st || st->Staged == 0) && !a.gitStageAll && !a.gitAmend) {
        PaletteTable::refuse(c, L::WorkbenchNothingStaged());
      }
    }
  });
  sources.add(260, [&a](PaletteTable& t) {
    if (!repoOpen(a)) return;
    t.add(G::Git, L::WorkbenchRefresh(), I::Refresh, [&a] { a.refreshGit(); });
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
    // Opens tab 0 just as the files entry does; only the label, icon and keys differ.
    t.add(
        G::View, L::WorkbenchFilesSearchCommand(), I::Search, [&a] { a.showWorkbenchTab(0); },
        paletteKeys({"⌘", "⇧", "F"}));
  });
}

}  // namespace larkspire::views

#include "locales/catalog_gen.h"
#include "views/framework/lists.h"
#include "views/remotes/confirms.h"
#include "views/remotes/remotes_memory.h"
#include "views/remotes/remotes_part.h"
#include "views/remotes/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<remotes::ConfirmDeleteRemote>(
      {C::Trash, true, []() { return L::WorkbenchDeleteRemoteTitle(); },
       [&s]() {
         return L::WorkbenchDeleteRemoteMessage(
             s.confirming<remotes::ConfirmDeleteRemote>()->remote);
       },
       [&s]() {
         // Only a branch tracking this very remote ("origin/", not "origin2/").
         const std::string& remote = s.confirming<remotes::ConfirmDeleteRemote>()->remote;
         std::string upstream = confirmUpstream(s);
         if (!remote.empty() && upstream.starts_with(remote + "/")) {
           return L::WorkbenchDeleteRemoteUpstreamNote(upstream);
         }
         return std::string();
       },
       []() { return L::WorkbenchDeleteRemote(); }});
}

}  // namespace

void registerRemotes(RemotesPart& part) {
  SessionPart& s = part.session();
  // The list shows the remotes in list order.
  bindRows(
      part.gitRemoteList, s.gitRemotes, part.gitRemoteSelected, nullptr,
      [](const model::Remote& r) { return r.Name; }, [](const model::Remote& r) { return r.Name; });
  registerRemotesMemory(part);
  s.paletteSources.add(430, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchRemotes(), PaletteIcon::Cloud,
          [&part] { part.openRemotes(); });
  });
  // the remotes and rename dialogs; the clone and create dialogs stay
  s.repoEvents.onClosed([&part, &s] {
    part.resetRemotes();
    s.gitRemotes.clear();
  });
  s.requests.handle<remotes::Reload>([&part](const remotes::Reload&) { part.reloadRemotes(); });
  // the branch menu's forge pages
  s.requests.handle<remotes::OpenBranchOnRemote>(
      [&part](const remotes::OpenBranchOnRemote& r) { part.openBranchOnRemote(r.branch); });
  s.requests.handle<remotes::CopyBranchLink>(
      [&part](const remotes::CopyBranchLink& r) { part.copyBranchLink(r.branch); });
  s.requests.handle<remotes::OpenPullRequestForBranch>(
      [&part](const remotes::OpenPullRequestForBranch& r) {
        part.openPullRequestForBranch(r.branch);
      });
  addConfirmRows(s);
  s.confirmActions.add<remotes::ConfirmDeleteRemote>(
      [&part](const remotes::ConfirmDeleteRemote& c) { part.deleteRemote(c.remote); });

  s.dialogTable.add(
      kRemotesDialog, 320, [&part]() { return part.remotesOpen; },
      [&part]() { part.closeRemotes(); });
  s.dialogTable.add(
      kRemoteRenameDialog, 330, [&part]() { return part.remoteRenameOpen; },
      [&part]() { part.cancelRemoteRename(); });
}

}  // namespace larkspire::views

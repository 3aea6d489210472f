/*
 * Connects the patch actions to the session's palette, requests and confirmations. A palette
 * command does not call the part but asks a request, and the handler registered here turns that
 * into a method call. For the clipboard and the mailbox that call ends in a confirmation, worded
 * by the rows added here, and accepting it runs the confirm action that starts the task. The
 * closures hold references to the part and its session, so both must outlive these registrations.
 */
#include <string_view>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/patches/confirms.h"
#include "views/patches/patches_part.h"
#include "views/patches/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The last element of a path, as a file name.
std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  // "/tmp/in.mbox" has its last slash at 4 and gives "in.mbox"; a name without a slash and a lone
  // "/" come back whole.
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& app) {
  using C = ConfirmIcon;
  app.confirmRows.add<patches::ConfirmApplyClipboardPatch>(
      {C::Warning, true, []() { return L::WorkbenchApplyClipboardTitle(); },
       [&app]() {
         // Dereferenced without a check, so this may run only while this kind is the pending
         // confirmation.
         const auto& c = *app.confirming<patches::ConfirmApplyClipboardPatch>();
         return L::WorkbenchApplyClipboardMessage(formatBytes(static_cast<int64_t>(c.text.size())));
       },
       []() { return L::WorkbenchApplyPatchNote(); }, []() { return L::WorkbenchApplyPatch(); }});
  app.confirmRows.add<patches::ConfirmApplyMailbox>(
      {C::Warning, true, []() { return L::WorkbenchApplyMailboxTitle(); },
       [&app]() {
         // The user sees the file name alone; the full path stays in the confirmation for the
         // task.
         return L::WorkbenchApplyMailboxMessage(
             baseName(app.confirming<patches::ConfirmApplyMailbox>()->path));
       },
       []() { return L::WorkbenchApplyMailboxNote(); },
       []() { return L::WorkbenchApplyMailbox(); }});
}

}  // namespace

void registerPatches(PatchesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(310, [&s](PaletteTable& t) {
    // Tested when the source is asked for rows, not at registration, so the commands follow the
    // repository as it opens and closes.
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchApplyPatch(), PaletteIcon::File,
          [&s] { s.requests.ask(patches::ApplyFile{}); });
    t.add(paletteGroup::Git, locales::WorkbenchApplyClipboardPatch(), PaletteIcon::File,
          [&s] { s.requests.ask(patches::ApplyClipboard{}); });
    t.add(paletteGroup::Git, locales::WorkbenchApplyMailbox(), PaletteIcon::File,
          [&s] { s.requests.ask(patches::ApplyMailbox{}); });
  });
  s.requests.handle<patches::ApplyFile>([&part](const patches::ApplyFile&) { part.ApplyPatch(); });
  s.requests.handle<patches::ApplyClipboard>(
      [&part](const patches::ApplyClipboard&) { part.ApplyPatchFromClipboard(); });
  s.requests.handle<patches::ApplyMailbox>(
      [&part](const patches::ApplyMailbox&) { part.ApplyMailbox(); });
  s.requests.handle<patches::SaveDiff>(
      [&part](const patches::SaveDiff&) { part.saveWorktreeDiff(); });
  // a commit's patch, archive and files
  s.requests.handle<patches::SaveCommit>(
      [&part](const patches::SaveCommit& a) { part.exportCommitPatch(a.commit, a.shortHash); });
  s.requests.handle<patches::CopyCommit>(
      [&part](const patches::CopyCommit& a) { part.copyCommitPatch(a.commit); });
  s.requests.handle<patches::CopyRange>(
      [&part](const patches::CopyRange& a) { part.copyCommitRangePatch(a.commits); });
  s.requests.handle<patches::ExportArchive>([&part](const patches::ExportArchive& a) {
    part.exportCommitArchive(a.commit, a.shortHash);
  });
  s.requests.handle<patches::SaveCommitFile>(
      [&part](const patches::SaveCommitFile& a) { part.saveCommitFile(a.commit, a.path); });
  addConfirmRows(s);
  // The text comes from the confirmation, not from a second look at the clipboard, so what is
  // applied is what the user was asked about, whatever was copied since.
  s.confirmActions.add<patches::ConfirmApplyClipboardPatch>(
      [&part](const patches::ConfirmApplyClipboardPatch& c) {
        part.runApplyClipboardPatch(c.text);
      });
  s.confirmActions.add<patches::ConfirmApplyMailbox>(
      [&part](const patches::ConfirmApplyMailbox& c) { part.runApplyMailbox(c.path); });
}

}  // namespace larkspire::views

#include <string_view>

#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/patches/patches_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The last element of a path, as a file name.
std::string baseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos || path.size() == 1 ? path
                                                                         : path.substr(slash + 1));
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& app, const PatchesPart& part) {
  using C = ConfirmIcon;
  app.confirmRows.add({"apply-clipboard-patch", C::Warning, true,
                       []() { return L::WorkbenchApplyClipboardTitle(); },
                       [&part]() {
                         return L::WorkbenchApplyClipboardMessage(
                             formatBytes(static_cast<int64_t>(part.pendingPatchText.size())));
                       },
                       []() { return L::WorkbenchApplyPatchNote(); },
                       []() { return L::WorkbenchApplyPatch(); }});
  app.confirmRows.add(
      {"apply-mailbox", C::Warning, true, []() { return L::WorkbenchApplyMailboxTitle(); },
       [&part]() { return L::WorkbenchApplyMailboxMessage(baseName(part.pendingMailboxPath)); },
       []() { return L::WorkbenchApplyMailboxNote(); },
       []() { return L::WorkbenchApplyMailbox(); }});
}

}  // namespace

void registerPatches(PatchesPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(310, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Git, locales::WorkbenchApplyPatch(), PaletteIcon::File,
          [&s] { s.commands.run(Command::ApplyPatch); });
    t.add(paletteGroup::Git, locales::WorkbenchApplyClipboardPatch(), PaletteIcon::File,
          [&s] { s.commands.run(Command::ApplyClipboardPatch); });
    t.add(paletteGroup::Git, locales::WorkbenchApplyMailbox(), PaletteIcon::File,
          [&s] { s.commands.run(Command::ApplyMailbox); });
  });
  s.commands.add(Command::ApplyPatch, [&part](const CommandArgs&) { part.ApplyPatch(); });
  s.commands.add(Command::ApplyClipboardPatch,
                 [&part](const CommandArgs&) { part.ApplyPatchFromClipboard(); });
  s.commands.add(Command::ApplyMailbox, [&part](const CommandArgs&) { part.ApplyMailbox(); });
  s.commands.add(Command::SaveDiff, [&part](const CommandArgs&) { part.saveWorktreeDiff(); });
  // a commit's patch, archive and files
  s.commands.add(Command::SaveCommitPatch,
                 [&part](const CommandArgs& a) { part.exportCommitPatch(a.target, a.option); });
  s.commands.add(Command::CopyCommitPatch,
                 [&part](const CommandArgs& a) { part.copyCommitPatch(a.target); });
  s.commands.add(Command::CopyRangePatch,
                 [&part](const CommandArgs& a) { part.copyCommitRangePatch(a.list); });
  s.commands.add(Command::ExportCommitArchive,
                 [&part](const CommandArgs& a) { part.exportCommitArchive(a.target, a.option); });
  s.commands.add(Command::SaveCommitFile,
                 [&part](const CommandArgs& a) { part.saveCommitFile(a.target, a.option); });
  addConfirmRows(s, part);
  s.confirmActions.add("apply-clipboard-patch", [&part]() { part.runApplyClipboardPatch(); });
  s.confirmActions.add("apply-mailbox", [&part]() { part.runApplyMailbox(); });
}

}  // namespace larkspire::views

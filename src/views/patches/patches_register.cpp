#include <string_view>

#include "locales/catalog_gen.h"
#include "views/app.h"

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
void addConfirmRows(App& app) {
  using C = ConfirmIcon;
  app.confirmRows.add({"apply-clipboard-patch", C::Warning, true,
                       [](const App&) { return L::WorkbenchApplyClipboardTitle(); },
                       [](const App& a) {
                         return L::WorkbenchApplyClipboardMessage(
                             formatBytes(static_cast<int64_t>(a.pendingPatchText.size())));
                       },
                       [](const App&) { return L::WorkbenchApplyPatchNote(); },
                       [](const App&) { return L::WorkbenchApplyPatch(); }});
  app.confirmRows.add(
      {"apply-mailbox", C::Warning, true,
       [](const App&) { return L::WorkbenchApplyMailboxTitle(); },
       [](const App& a) { return L::WorkbenchApplyMailboxMessage(baseName(a.pendingMailboxPath)); },
       [](const App&) { return L::WorkbenchApplyMailboxNote(); },
       [](const App&) { return L::WorkbenchApplyMailbox(); }});
}

}  // namespace

void registerPatches(App& app) {
  app.commands.add(Command::ApplyPatch, [&app](const CommandArgs&) { app.ApplyPatch(); });
  app.commands.add(Command::ApplyClipboardPatch,
                   [&app](const CommandArgs&) { app.ApplyPatchFromClipboard(); });
  app.commands.add(Command::ApplyMailbox, [&app](const CommandArgs&) { app.ApplyMailbox(); });
  app.commands.add(Command::SaveDiff, [&app](const CommandArgs&) { app.saveWorktreeDiff(); });
  addConfirmRows(app);
  app.confirmActions.add("apply-clipboard-patch", [](App& a) { a.runApplyClipboardPatch(); });
  app.confirmActions.add("apply-mailbox", [](App& a) { a.runApplyMailbox(); });
}

}  // namespace larkspire::views

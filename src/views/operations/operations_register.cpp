#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/operations/operations_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A hash or revision as the confirmation shows it: blanks trimmed, at most
// 12 bytes.
std::string shortRev(std::string_view rev) {
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s, const OperationsPart& part) {
  using C = ConfirmIcon;
  s.confirmRows.add({"abort-operation", C::Warning, true, []() { return L::WorkbenchAbortTitle(); },
                     [&s]() { return L::WorkbenchAbortMessage(operationLabel(s)); },
                     []() { return L::ModalSnapshotNote(); },
                     []() { return L::WorkbenchAbort(); }});
  s.confirmRows.add(
      {"start-bisect", C::Branch, false, []() { return L::WorkbenchStartBisectTitle(); },
       [&s]() { return L::WorkbenchStartBisectMessage(s.confirmResetHash); },
       []() { return L::WorkbenchStartBisectNote(); }, []() { return L::WorkbenchStartBisect(); }});
  s.confirmRows.add({"interactive-rebase", C::Warning, true,
                     []() { return L::WorkbenchInteractiveRebaseTitle(); },
                     [&part]() {
                       if (part.rebaseStartRoot) return L::WorkbenchInteractiveRebaseRootMessage();
                       return L::WorkbenchInteractiveRebaseMessage(shortRev(part.rebaseStartBase));
                     },
                     []() { return L::WorkbenchInteractiveRebaseNote(); },
                     []() { return L::WorkbenchInteractiveRebaseAction(); }});
}

}  // namespace

void registerOperations(OperationsPart& part) {
  SessionPart& s = part.session();
  // Continue, skip and abort are listed always and run only while an
  // operation is in progress; skip only where Git can skip a step of it.
  s.paletteSources.add(270, [&part, &s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& cont = t.add(paletteGroup::Git, locales::WorkbenchContinue(), PaletteIcon::Play,
                       [&part] { part.continueOperation(); });
    auto& skip = t.add(paletteGroup::Git, locales::WorkbenchOperationSkip(), PaletteIcon::Forward,
                       [&part] { part.skipOperation(); });
    auto& abort = t.add(paletteGroup::Git, locales::WorkbenchAbort(), PaletteIcon::Stop,
                        [&part] { part.requestAbortOperation(); });
    if (!operationInProgress(s)) {
      cont.run = nullptr;
      skip.run = nullptr;
      abort.run = nullptr;
    }
    if (!part.canSkipOperation()) skip.run = nullptr;
  });
  // the reword modal and the rewords queued in this repository
  s.repoEvents.onClosed([&part] { part.resetOperations(); });
  s.commands.add(Command::ContinueOperation,
                 [&part](const CommandArgs&) { part.continueOperation(); });
  s.commands.add(Command::RewordCommit,
                 [&part](const CommandArgs& a) { part.openCommitReword(a.target, a.option); });
  s.commands.add(Command::InteractiveRebase,
                 [&part](const CommandArgs& a) { part.requestInteractiveRebase(a.list); });
  s.commands.add(Command::StartBisect,
                 [&part](const CommandArgs& a) { part.requestStartBisect(a.target); });
  s.commands.add(Command::BisectMark,
                 [&part](const CommandArgs& a) { part.bisectMarkRev(a.target, a.option); });
  addConfirmRows(s, part);
  s.confirmActions.add("abort-operation", [&part]() { part.abortOperation(); });
  s.confirmActions.add("start-bisect", [&part, &s]() { part.runStartBisect(s.confirmResetHash); });
  s.confirmActions.add("interactive-rebase", [&part]() { part.runInteractiveRebase(); });

  s.dialogTable.add(
      kRewordDialog, 220, [&part]() { return part.rebaseRewordOpen; },
      [&part]() { part.closeRewordModal(); });
}

}  // namespace larkspire::views

/*
 * Connects the operations part to a window's session by filling the session's tables with
 * callbacks into the part. Work that needs consent passes through two of these tables: a request
 * or palette entry calls a request method of the part, that opens a confirmation whose texts come
 * from the rows added here, and accepting it runs the matching action. Rows and actions are keyed
 * by the same confirmation types, so a new kind needs an entry in both. The callbacks hold the
 * part and the session by reference, so both must outlive the tables' use of them.
 */
#include <algorithm>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/operations/confirms.h"
#include "views/operations/operations_part.h"
#include "views/operations/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// A hash or revision as the confirmation shows it: blanks trimmed, at most
// 12 bytes.
std::string shortRev(std::string_view rev) {
  // Trimming comes first, so leading blanks don't use up the 12 bytes: " 0123456789abcdef" gives
  // "0123456789ab", and a shorter revision comes back whole.
  std::string_view t = base::TrimSpace(rev);
  return std::string(t.substr(0, std::min<size_t>(t.size(), 12)));
}

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<operations::ConfirmAbortOperation>(
      {C::Warning, true, []() { return L::WorkbenchAbortTitle(); },
       [&s]() { return L::WorkbenchAbortMessage(operationLabel(s)); },
       []() { return L::ModalSnapshotNote(); }, []() { return L::WorkbenchAbort(); }});
  s.confirmRows.add<operations::ConfirmStartBisect>(
      {C::Branch, false, []() { return L::WorkbenchStartBisectTitle(); },
       [&s]() {
         // The message reads the commit from the confirmation now open, so it may be asked for
         // only while a ConfirmStartBisect is open; the pointer is used unchecked.
         return L::WorkbenchStartBisectMessage(
             s.confirming<operations::ConfirmStartBisect>()->commit);
       },
       []() { return L::WorkbenchStartBisectNote(); }, []() { return L::WorkbenchStartBisect(); }});
  s.confirmRows.add<operations::ConfirmInteractiveRebase>(
      {C::Warning, true, []() { return L::WorkbenchInteractiveRebaseTitle(); },
       [&s]() {
         const auto& c = *s.confirming<operations::ConfirmInteractiveRebase>();
         // A rebase from the root has an empty base, so it gets a message of its own instead of
         // one with a blank revision.
         if (c.root) return L::WorkbenchInteractiveRebaseRootMessage();
         return L::WorkbenchInteractiveRebaseMessage(shortRev(c.base));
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
    // A null run keeps the entry listed but leaves it nothing to run. The entries are changed
    // after later adds, so the references must stay valid while the table grows.
    if (!operationInProgress(s)) {
      cont.run = nullptr;
      skip.run = nullptr;
      abort.run = nullptr;
    }
    // Checked separately, since a merge in progress can be continued or aborted but has no step to
    // skip.
    if (!part.canSkipOperation()) skip.run = nullptr;
  });
  // the reword modal and the rewords queued in this repository
  s.repoEvents.onClosed([&part] { part.resetOperations(); });
  s.requests.handle<operations::Continue>(
      [&part](const operations::Continue&) { part.continueOperation(); });
  s.requests.handle<operations::RewordCommit>(
      [&part](const operations::RewordCommit& r) { part.openCommitReword(r.commit, r.subject); });
  s.requests.handle<operations::InteractiveRebase>([&part](const operations::InteractiveRebase& r) {
    part.requestInteractiveRebase(r.parents);
  });
  s.requests.handle<operations::StartBisect>(
      [&part](const operations::StartBisect& r) { part.requestStartBisect(r.commit); });
  s.requests.handle<operations::BisectMark>([&part](const operations::BisectMark& r) {
    // The request's verdict is an enum while the part takes Git's word for it; a verdict other
    // than Good is sent as "bad".
    part.bisectMarkRev(r.commit, r.verdict == operations::BisectVerdict::Good ? "good" : "bad");
  });
  addConfirmRows(s);
  s.confirmActions.add<operations::ConfirmAbortOperation>(
      [&part](const operations::ConfirmAbortOperation&) { part.abortOperation(); });
  s.confirmActions.add<operations::ConfirmStartBisect>(
      [&part](const operations::ConfirmStartBisect& c) { part.runStartBisect(c.commit); });
  s.confirmActions.add<operations::ConfirmInteractiveRebase>(
      [&part](const operations::ConfirmInteractiveRebase& c) {
        part.runInteractiveRebase(c.base, c.root);
      });

  // The table asks the part whether the form is open and closes it through the part, which also
  // clears the form's text and hash.
  s.dialogTable.add(
      kRewordDialog, 220, [&part]() { return part.rebaseRewordOpen; },
      [&part]() { part.closeRewordModal(); });
}

}  // namespace larkspire::views

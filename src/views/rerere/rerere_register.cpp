/*
 * Hooks the part into the session's tables. The palette command only asks for rerere::Open; the
 * handler of that request opens the dialog, and the part's own rerereOpen tells the dialog table
 * whether it shows. An accepted forget confirmation comes back as the path to forget, and a closed
 * repository resets the part. The lambdas hold references to the part and its session, so both
 * must outlive these registrations.
 */
#include "locales/catalog_gen.h"
#include "views/rerere/confirms.h"
#include "views/rerere/requests.h"
#include "views/rerere/rerere_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;

// The rows of the confirmation kinds this feature owns.
void addConfirmRows(SessionPart& s) {
  using C = ConfirmIcon;
  s.confirmRows.add<rerere::ConfirmRerereForget>(
      {C::Warning, true, []() { return L::WorkbenchRerereForgetTitle(); },
       [&s]() {
         return L::WorkbenchRerereForgetMessage(s.confirming<rerere::ConfirmRerereForget>()->path);
       },
       nullptr, []() { return L::WorkbenchRerereForgetAction(); }});
}

}  // namespace

void registerRerere(RererePart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(280, [&s](PaletteTable& t) {
    if (!repoOpen(s)) return;
    auto& c = t.add(paletteGroup::Git, locales::WorkbenchRerereOpen(), PaletteIcon::Shield,
                    [&s] { s.requests.ask(rerere::Open{}); });
    // Without a repository there is no entry at all; a bare one gets the entry, refused with the
    // bare repository's error text.
    if (shownRepoBare(s)) PaletteTable::refuse(c, locales::ErrorsGitBare());
  });
  s.repoEvents.onClosed([&part] { part.resetRerere(); });
  s.requests.handle<rerere::Open>([&part](const rerere::Open&) { part.openRerere(); });
  addConfirmRows(s);
  s.confirmActions.add<rerere::ConfirmRerereForget>(
      [&part](const rerere::ConfirmRerereForget& c) { part.forgetRerere(c.path); });

  s.dialogTable.add(
      kRerereDialog, 250, [&part]() { return part.rerereOpen; }, [&part]() { part.closeRerere(); });
}

}  // namespace larkspire::views

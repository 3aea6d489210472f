/*
 * Connects the rewrites part to its session: the two lists to the part's vectors and selected
 * indices, a palette entry, the open request, the repository's closing and the dialog's open
 * state. The palette entry asks for rewrites::Open instead of calling the part, so it takes the
 * same path as other requests. The callbacks hold references to the part and the session, so both
 * must outlive them.
 */
#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/lists.h"
#include "views/rewrites/requests.h"
#include "views/rewrites/rewrites_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerRewrites(RewritesPart& part) {
  SessionPart& s = part.session();
  bindRows(
      part.rewriteList, part.rewrites, part.rewriteSelected, nullptr,
      [](const model::Rewrite& r) { return std::to_string(r.ID); },
      [](const model::Rewrite& r) {
        return r.Kind + " " + std::string(base::TrimSpace(r.NewTip).substr(0, 12));
      });
  bindRows(
      part.rewriteEntries, part.rewriteDetail.Entries, part.rewriteEntrySelected, nullptr,
      [](const model::RangeDiffEntry&) { return std::string(); },
      [](const model::RangeDiffEntry& e) { return e.Subject; });
  // The entries of a range diff have no identity of their own: the row's
  // position is its key.
  part.rewriteEntries.KeyOf = [](int i) { return std::to_string(i); };
  s.paletteSources.add(450, [&s](PaletteTable& t) {
    // Without a repository there is no entry, as openRewrites would do nothing.
    if (!repoOpen(s)) return;
    t.add(paletteGroup::Branch, locales::WorkbenchRewrites(), PaletteIcon::History,
          [&s] { s.requests.ask(rewrites::Open{}); });
  });
  s.repoEvents.onClosed([&part] { part.resetRewrites(); });
  s.requests.handle<rewrites::Open>([&part](const rewrites::Open&) { part.openRewrites(); });

  s.dialogTable.add(
      kRewritesDialog, 260, [&part]() { return part.rewritesOpen; },
      [&part]() { part.closeRewrites(); });
}

}  // namespace larkspire::views

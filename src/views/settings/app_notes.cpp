// The notes loaders: the list for a query, the selection and its draft, and
// the export of all notes.

#include <algorithm>

#include "locales/catalog_gen.h"
#include "views/session/session_part.h"
#include "views/settings/settings_part.h"

namespace larkspire::views {

// The query is kept even without a notes service. The work gets its own copy of the query and its
// own handle on the service, so it does not read the part's fields while they may change. A failed
// load leaves the previous list and selection standing.
void SettingsPart::reloadNotes(std::string query) {
  notesQuery = std::move(query);
  if (!session().services().Notes) return;
  auto notesService = session().services().Notes;
  notesLoad.start(
      session(), "notes.list", TaskKind::Quiet, "",
      [notesService, q = notesQuery](const base::Context& ctx) {
        return notesService->List(ctx, q);
      },
      [this](base::Result<std::vector<model::Note>> got) {
        if (!got) {
          session().reportError(got.error());
          return;
        }
        session().ShowError("");
        notes = std::move(*got);
        // Must follow the replacement of the list, since it looks up selectedID in the new notes.
        syncSelection();
      });
}

// Keeps the selected note if the new list still has it, otherwise takes the first. With selectedID
// 7 and notes 3 and 5, the selection becomes note 3 at index 0. An empty list gives ID 0 and index
// -1.
void SettingsPart::syncSelection() {
  auto at = std::find_if(notes.begin(), notes.end(),
                         [this](const model::Note& n) { return n.ID == selectedID; });
  if (at == notes.end() && !notes.empty()) {
    at = notes.begin();
    selectedID = at->ID;
  }
  if (notes.empty()) {
    selectedID = 0;
    title.clear();
    body.clear();
    creating = false;
    // Nothing is left to edit: an empty draft is not an unsaved one.
    dirty = false;
    selectedNote = -1;
    return;
  }
  // Set before the check for unsaved edits, because a reload can move the same note to another
  // index.
  selectedNote = static_cast<int>(at - notes.begin());
  if (dirty) return;
  title = at->Title;
  body = at->Body;
  creating = false;
  dirty = false;
}

void SettingsPart::exportNotes() {
  if (!session().host() || !session().services().Notes) return;
  auto target = session().host()->SaveFile(locales::NotesExportTitle(), "notes.json", {"json"});
  if (!target) {
    session().reportError(target.error());
    session().refresh();
    return;
  }
  // An empty path means no file was chosen, which is not an error. It can be read only after the
  // failure check above.
  if (target->empty()) return;
  auto notesService = session().services().Notes;
  session().background(
      "notes.export", TaskKind::Normal,
      [notesService, path = *target](const base::Context& ctx) {
        return notesService->ExportJSON(ctx, path);
      },
      [this](const base::Err& err) {
        if (err) {
          session().reportError(err);
          return;
        }
        session().ShowToast(locales::NotesExported());
      });
}

}  // namespace larkspire::views

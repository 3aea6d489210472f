// The window's list states bound to their rows: they read the fields of
// many parts, so the whole record binds them.

#include "views/app.h"

namespace larkspire::views {

void bindLists(App& app) {
  bindRows(
      app.noteList, app.notes, app.selectedNote, nullptr,
      [](const model::Note& n) { return std::to_string(n.ID); },
      [](const model::Note& n) { return n.Title; });
  bindRows(
      app.logList, app.logs, app.logSelected, nullptr,
      [](const model::LogFile& f) { return f.Name; },
      [](const model::LogFile& f) { return f.Name; });
  bindRows(
      app.gitChangeList, app.gitRows, app.gitSelected, &app.gitChosen,
      [](const workbenchRow& r) { return r.key(); },
      [](const workbenchRow& r) { return r.label(); });
}

}  // namespace larkspire::views

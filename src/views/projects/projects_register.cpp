/*
 * Hooks the rail into the session: a palette source and three request handlers, all holding the
 * part by reference, so it must outlive them.
 */
#include "locales/catalog_gen.h"
#include "views/projects/projects_part.h"
#include "views/projects/requests.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerProjects(ProjectsPart& part) {
  SessionPart& s = part.session();
  // Built anew on each run of the source, from the query the table then holds.
  s.paletteSources.add(140, [&part](PaletteTable& t) {
    for (paletteCommand& c : part.projectPaletteCommands(t.query())) t.add(std::move(c));
  });
  s.requests.handle<projects::Scan>(
      [&part](const projects::Scan&) { part.ensureProjectCatalog(); });
  s.requests.handle<projects::AddFolder>(
      [&part](const projects::AddFolder&) { part.addProjectFolder(); });
  s.requests.handle<projects::ExpandRail>(
      [&part](const projects::ExpandRail&) { part.setRepoRailCollapsed(false); });
}

}  // namespace larkspire::views

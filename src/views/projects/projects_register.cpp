#include "locales/catalog_gen.h"
#include "views/projects/projects_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerProjects(ProjectsPart& part) {
  SessionPart& s = part.session();
  s.paletteSources.add(140, [&part](PaletteTable& t) {
    for (paletteCommand& c : part.projectPaletteCommands()) t.add(std::move(c));
  });
  s.commands.add(Command::ScanProjects,
                 [&part](const CommandArgs&) { part.ensureProjectCatalog(); });
  s.commands.add(Command::AddProjectFolder,
                 [&part](const CommandArgs&) { part.addProjectFolder(); });
  s.commands.add(Command::ExpandRepoRail,
                 [&part](const CommandArgs&) { part.setRepoRailCollapsed(false); });
}

}  // namespace larkspire::views

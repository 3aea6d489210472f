#include "views/workbench/workbench_memory.h"

#include <utility>

#include "views/session/session_part.h"
#include "views/workbench/workbench_part.h"

namespace larkspire::views {

void registerWorkbenchMemory(WorkbenchPart& part) {
  part.session().repoMemory.add<WorkbenchMemory>(
      [&part] {
        WorkbenchMemory m{
            part.gitSelected,        part.gitSearch,     std::move(part.gitCollapsedDirs),
            std::move(part.gitDiff), part.gitDiffStaged, part.gitDiffShownIgnoreWS};
        // The moved-from containers start the next repository empty.
        part.gitCollapsedDirs.clear();
        part.gitDiff = {};
        return m;
      },
      [&part](WorkbenchMemory m) {
        part.gitSelected = m.Selected;
        part.gitSearch = std::move(m.Search);
        part.gitCollapsedDirs = std::move(m.Collapsed);
        part.gitDiff = std::move(m.Diff);
        part.gitDiffStaged = m.DiffStaged;
        part.gitDiffShownIgnoreWS = m.DiffIgnoreWS;
        part.setGitDiffRows(buildDiffRowRefs(nullptr, part.gitDiff));
        // the rows of the status the session brought back
        part.syncGitRows();
      });
}

}  // namespace larkspire::views

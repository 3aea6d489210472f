#include "views/worktrees/worktrees_memory.h"

#include <string>
#include <utility>

#include "views/session/session_part.h"
#include "views/worktrees/worktrees_part.h"

namespace larkspire::views {

void registerWorktreesMemory(WorktreesPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<WorktreesMemory>(
      [&s] {
        WorktreesMemory m{std::move(s.gitWorktrees)};
        s.gitWorktrees.clear();  // the next repository starts with an empty list
        return m;
      },
      [&s](WorktreesMemory m) { s.gitWorktrees = std::move(m.List); });
  // A repository shown without its list (opened afresh, or remembered
  // without one) loads it.
  s.repoEvents.onShown([&s](const std::string&) {
    if (s.gitWorktrees.empty()) s.runOnShownRepo(Command::ReloadWorktrees);
  });
}

}  // namespace larkspire::views

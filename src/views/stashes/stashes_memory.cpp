/*
 * Carries the stash list's state across a switch of repository. One callback moves the lists out
 * of the session and the part into a StashesMemory, the other puts a remembered one back, and a
 * handler run when a repository is shown asks for a reload if needed. The callbacks hold
 * references, so the part and its session must outlive them.
 */
#include "views/stashes/stashes_memory.h"

#include <string>
#include <utility>

#include "views/session/session_part.h"
#include "views/stashes/requests.h"
#include "views/stashes/stashes_part.h"

namespace larkspire::views {

void registerStashesMemory(StashesPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<StashesMemory>(
      [&part, &s] {
        StashesMemory m{std::move(s.gitStashes),       s.gitStashesLoaded,
                        std::move(part.gitStashFiles), std::move(s.gitStashCounts),
                        part.gitStashSelected,         s.gitStashSearch};
        // The moved-from lists start the next repository empty.
        s.gitStashes.clear();
        part.gitStashFiles.clear();
        s.gitStashCounts.clear();
        return m;
      },
      [&part, &s](StashesMemory m) {
        s.gitStashes = std::move(m.Stashes);
        s.gitStashesLoaded = m.Loaded;
        part.gitStashFiles = std::move(m.Files);
        // Ticks aren't remembered; the flags are sized anew, one per restored file.
        part.gitStashFileChosen.assign(part.gitStashFiles.size(), false);
        ++part.gitStashFilesRevision;
        s.gitStashCounts = std::move(m.Counts);
        part.gitStashSelected = m.Selected;
        s.gitStashSearch = std::move(m.Search);
      });
  // A repository shown without its list (opened afresh, or remembered
  // without one read) loads it.
  s.repoEvents.onShown([&s](const std::string&) {
    // An empty list is read again even when it was loaded before.
    if (s.gitStashes.empty() || !s.gitStashesLoaded) s.askOnShownRepo(stashes::Reload{});
  });
}

}  // namespace larkspire::views

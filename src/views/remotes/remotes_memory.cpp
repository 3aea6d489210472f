#include "views/remotes/remotes_memory.h"

#include <string>
#include <utility>

#include "views/remotes/remotes_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {

void registerRemotesMemory(RemotesPart& part) {
  SessionPart& s = part.session();
  s.repoMemory.add<RemotesMemory>(
      [&s] {
        RemotesMemory m{std::move(s.gitRemotes)};
        s.gitRemotes.clear();  // the next repository starts with an empty list
        return m;
      },
      [&s](RemotesMemory m) { s.gitRemotes = std::move(m.List); });
  // A repository shown without its list (opened afresh, or remembered
  // without one) loads it.
  s.repoEvents.onShown([&s](const std::string&) {
    if (s.gitRemotes.empty()) s.runOnShownRepo(Command::ReloadRemotes);
  });
}

}  // namespace larkspire::views

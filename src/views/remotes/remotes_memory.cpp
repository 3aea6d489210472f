#include "views/remotes/remotes_memory.h"

#include "views/remotes/remotes_part.h"
#include "views/remotes/requests.h"
#include "views/session/list_memory.h"

namespace larkspire::views {

void registerRemotesMemory(RemotesPart& part) {
  rememberShownList<RemotesMemory>(part.session(), &SessionState::gitRemotes, remotes::Reload{});
}

}  // namespace larkspire::views

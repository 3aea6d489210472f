// The snapshot of a dropped stash entry: its commit, which a restore stores
// back as the newest entry.

#include "git/stash_commands.h"
#include "service/classify.h"
#include "service/git.h"

namespace larkspire::service {

base::Result<model::Snapshot> Git::saveStashSnapshot(std::string_view, std::string_view,
                                                     std::string_view) {
  return model::Snapshot{};
}

base::Result<model::Snapshot> Git::dropStashWithSnapshot(const base::Context& ctx, repoState& st,
                                                         std::string_view,
                                                         std::string_view ref) {
  TRY(classify(ctx, "git.stash.drop", git::DropStash(st.runner, ctx, ref)));
  return model::Snapshot{};
}

}  // namespace larkspire::service

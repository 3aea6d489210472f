#include "views/session/session_part.h"
#include "views/split/requests.h"
#include "views/split/split_part.h"

namespace larkspire::views {

void registerSplit(SplitPart& part) {
  SessionPart& s = part.session();
  // a split still running drops its result
  s.repoEvents.onClosed([&part] { part.closeSplitCommit(); });
  s.requests.handle<split::SplitCommit>([&part](const split::SplitCommit& args) {
    part.requestSplitCommit(args.commit, args.subject);
  });

  // The split composer: its frame only hides it; its ticks and messages
  // stay until it is opened again or cancelled.
  s.dialogTable.add(
      kSplitCommitDialog, 270, [&part]() { return part.splitOpen; },
      [&part]() { part.splitOpen = false; });
}

}  // namespace larkspire::views

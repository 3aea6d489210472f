#include "views/session/session_part.h"
#include "views/split/split_part.h"

namespace larkspire::views {

void registerSplit(SplitPart& part) {
  SessionPart& s = part.session();
  // a split still running drops its result
  s.repoEvents.onClosed([&part] { part.closeSplitCommit(); });
  s.commands.add(Command::SplitCommit, [&part](const CommandArgs& args) {
    part.requestSplitCommit(args.target, args.option);
  });

  // The split composer: its frame only hides it; its ticks and messages
  // stay until it is opened again or cancelled.
  s.dialogTable.add(
      kSplitCommitDialog, 270, [&part]() { return part.splitOpen; },
      [&part]() { part.splitOpen = false; });
}

}  // namespace larkspire::views

#pragma once

// What the other parts of a window ask of the patches feature.

#include <string>
#include <vector>

namespace larkspire::views::patches {

// A patch file the user picks is applied.
struct ApplyFile {};
// The patch on the clipboard is applied, after a confirmation.
struct ApplyClipboard {};
// A mailbox the user picks is applied as commits, after a confirmation.
struct ApplyMailbox {};
// The working tree's diff is saved to a file the user picks.
struct SaveDiff {};
// The commit's patch is saved to a file named by its short hash.
struct SaveCommit {
  std::string commit;
  std::string shortHash;
};
// The commit's patch goes to the clipboard.
struct CopyCommit {
  std::string commit;
};
// The patches of the commits, in list order, go to the clipboard.
struct CopyRange {
  std::vector<std::string> commits;
};
// The commit's tree is saved as an archive named by its short hash.
struct ExportArchive {
  std::string commit;
  std::string shortHash;
};
// The file at path as the commit has it is saved to a file the user picks.
struct SaveCommitFile {
  std::string commit;
  std::string path;
};

}  // namespace larkspire::views::patches

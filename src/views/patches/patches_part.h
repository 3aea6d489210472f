#pragma once

// Work moved in and out of the open repository as files and clipboard text:
// a commit saved as a patch file or copied as patch text, a run of commits
// copied as one patch, a commit's tree exported as a ZIP archive, one file
// saved as a commit holds it, the uncommitted changes saved as a patch, and a
// patch file, the clipboard's patch text or a mailbox applied. No dialog of
// its own: each action asks the host for a file where it needs one, runs one
// background task and answers with a toast or the error banner.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "views/session/session_link.h"

namespace larkspire::views {

struct SessionPart;

// Clipboard patch text longer than this is refused before the confirmation.
inline constexpr size_t kClipboardPatchLimit = 4194304;

// The name a save dialog proposes for a commit's export: the trimmed short
// hash, else "commit", followed by ext (".patch", ".zip").
std::string commitExportName(std::string_view shortHash, std::string_view ext);
// The name proposed for a file saved at a commit: the last element of path,
// "file" when that is empty, "." or "/".
std::string commitFileName(std::string_view path);

// The ends of a range patch of hashes in list order (newest first): the
// start is the oldest, the end the newest.
struct RangePatchEnds {
  std::string start;
  std::string end;
};
RangePatchEnds rangePatchEnds(const std::vector<std::string>& hashes);

struct PatchesPart : SessionLink {
  // ---- exports and copies of commits (app_patch_exports.cpp) ---------------
  void copyCommitPatch(const std::string& hash);
  // hashes in list order (newest first), at least two.
  void copyCommitRangePatch(const std::vector<std::string>& hashes);
  void exportCommitPatch(const std::string& hash, const std::string& shortHash);
  void exportCommitArchive(const std::string& hash, const std::string& shortHash);
  void saveCommitFile(const std::string& hash, const std::string& path);
  // The uncommitted changes of the selected path, all of them when none is
  // selected.
  void saveWorktreeDiff();

  // ---- applying patches and mailboxes (app_patch_apply.cpp) ----------------
  // A patch file, applied to the work tree without a confirmation.
  void ApplyPatch();
  // The clipboard's text, applied once confirmed; blank or oversized text is
  // refused before the confirmation.
  void ApplyPatchFromClipboard();
  void runApplyClipboardPatch(std::string text);
  // A mailbox file, applied once confirmed.
  void ApplyMailbox();
  void runApplyMailbox(std::string file);
};

// Registers the apply commands, the diff header's "Save diff…" and the two
// confirmation operations.
void registerPatches(PatchesPart& part);

}  // namespace larkspire::views

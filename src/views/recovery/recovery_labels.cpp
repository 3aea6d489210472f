// The recovery and reflog screens' display strings, filters and the
// proposed export name: plain functions of the records.

#include <array>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"
#include "views/framework/format.h"
#include "views/recovery/recovery_part.h"
#include "views/session/session_part.h"

namespace larkspire::views {
namespace {

namespace L = locales;
namespace action = model::snapshot_action;
namespace kind = model::snapshot_kind;

// The readable name of an operation that an abort snapshot names; empty for
// one we do not know.
std::string recoveryOperationLabel(std::string_view op) {
  if (op == "am") return L::WorkbenchOperationAm();
  if (op == "merge") return L::WorkbenchOperationMerge();
  if (op == "bisect") return L::WorkbenchOperationBisect();
  if (op == "rebase") return L::WorkbenchOperationRebase();
  if (op == "revert") return L::WorkbenchOperationRevert();
  if (op == "cherry-pick") return L::WorkbenchOperationCherryPick();
  // The empty result is a signal, not a label: recoverySnapshotLabel then shows the raw word, so
  // "larkspire: abort frobnicate" still ends in "frobnicate".
  return {};
}

// Only text is lowered here, so the caller must pass a query that is already lower case; an
// upper-case letter in it could never match.
bool recoveryContains(std::string_view text, std::string_view lowerQuery) {
  return base::ToLower(text).find(lowerQuery) != std::string::npos;
}

}  // namespace

std::string recoveryActionLabel(std::string_view a) {
  using Text = std::string (*)();
  // The table keeps functions, not strings, so the words are fetched at each call and not fixed
  // when the static is first built. The size must equal the number of rows: a spare slot would
  // hold an empty name and a null function, and an empty action would match it and call null.
  static const std::array<std::pair<std::string_view, Text>, 22> table = {{
      {action::Abort, &L::WorkbenchRecoveryActionAbort},
      {action::ForcePush, &L::WorkbenchRecoveryActionForcePush},
      {action::ResetHard, &L::WorkbenchRecoveryActionResetHard},
      {action::ResetMixed, &L::WorkbenchRecoveryActionResetMixed},
      {action::StashDrop, &L::WorkbenchRecoveryActionStash},
      {action::DiscardFile, &L::WorkbenchRecoveryActionFile},
      {action::DiscardHunk, &L::WorkbenchRecoveryActionHunk},
      {action::DiscardBatch, &L::WorkbenchRecoveryActionBatch},
      {action::DiscardLines, &L::WorkbenchRecoveryActionLines},
      {action::BranchDelete, &L::WorkbenchRecoveryActionBranchDelete},
      {action::StashSelection, &L::WorkbenchRecoveryActionStashSelection},
      {action::RestoreStashSelection, &L::WorkbenchRecoveryActionRestoreStashSelection},
      {action::RestoreStashFiles, &L::WorkbenchRecoveryActionRestoreStashFiles},
      {action::RestoreStashFile, &L::WorkbenchRecoveryActionRestoreStashFile},
      {action::RestoreCommitFile, &L::WorkbenchRecoveryActionRestoreCommitFile},
      {action::CleanUntracked, &L::WorkbenchRecoveryActionClean},
      {action::WorktreeRemove, &L::WorkbenchRecoveryActionWorktreeRemove},
      {action::SubmoduleRemove, &L::WorkbenchRecoveryActionSubmoduleRemove},
      {action::ResolveConflict, &L::WorkbenchRecoveryActionResolveConflict},
      {action::ExportOverwrite, &L::WorkbenchRecoveryActionExportOverwrite},
      {action::Pull, &L::WorkbenchRecoveryActionPull},
      {action::Discard, &L::WorkbenchRecoveryActionDiscard},
  }};
  for (const auto& [name, text] : table) {
    if (name == a) return text();
  }
  return L::WorkbenchRecoveryActionDiscard();
}

std::string recoveryKindLabel(std::string_view k) {
  if (k == kind::File) return L::WorkbenchRecoveryKindFile();
  if (k == kind::Abort) return L::WorkbenchRecoveryKindAbort();
  if (k == kind::Patch) return L::WorkbenchRecoveryKindPatch();
  if (k == kind::Stash) return L::WorkbenchRecoveryKindStash();
  if (k == kind::Ref) return L::WorkbenchRecoveryKindRef();
  return std::string(k);
}

bool recoveryIsBranchSnapshot(const model::Snapshot& s) {
  return s.Kind == kind::Ref && s.Action == action::BranchDelete;
}

std::string recoverySnapshotLabel(const model::Snapshot& s) {
  const std::string_view path = base::TrimSpace(s.Path);
  // Call this only after starts_with(prefix) held, since substr throws when the prefix is longer
  // than path. It trims again, so two spaces after "hard reset" do not reach the label, and it
  // returns a copy.
  auto rest = [&](std::string_view prefix) {
    return std::string(base::TrimSpace(path.substr(prefix.size())));
  };
  // The closing space belongs to each prefix. As path is trimmed, a message with nothing after the
  // prefix no longer matches and falls through to the end, where it is shown whole.
  constexpr std::string_view discard = "larkspire: discard ";
  constexpr std::string_view hard = "larkspire: hard reset ";
  constexpr std::string_view mixed = "larkspire: mixed reset ";
  constexpr std::string_view abort = "larkspire: abort ";
  if (path.starts_with(discard)) return L::WorkbenchRecoveryFiles(std::to_string(s.Files));
  if (path.starts_with(hard)) return L::WorkbenchRecoveryActionResetHard() + " " + rest(hard);
  if (path.starts_with(mixed)) return L::WorkbenchRecoveryActionResetMixed() + " " + rest(mixed);
  if (path.starts_with(abort)) {
    const std::string op = rest(abort);
    const std::string readable = recoveryOperationLabel(op);
    return L::WorkbenchRecoveryActionAbort() + " · " + (readable.empty() ? op : readable);
  }
  // Messages that name a path: the action's label says the rest.
  for (const std::string_view prefix :
       {"larkspire: export over ", "larkspire: remove worktree ", "larkspire: remove submodule "}) {
    if (path.starts_with(prefix)) return rest(prefix);
  }
  // Cleaning names the snapshot after its action: the files are what counts.
  if (path == action::CleanUntracked) return L::WorkbenchRecoveryFiles(std::to_string(s.Files));
  return std::string(path);
}

std::string recoveryMetaLine(const model::Snapshot& s) {
  if (s.Kind == kind::Ref) {
    return recoveryIsBranchSnapshot(s) ? L::WorkbenchRecoveryKindBranch()
                                       : L::WorkbenchRecoveryKindRef();
  }
  // For a work-tree snapshot, 1536 bytes in 3 files give "work tree · 1.5 KB · 3 files"; with one
  // file or none the count is left out.
  std::string out = recoveryKindLabel(s.Kind) + " · " + formatBytes(s.Bytes);
  if (s.Files > 1) out += " · " + L::WorkbenchRecoveryFiles(std::to_string(s.Files));
  return out;
}

std::string recoveryNote(const std::vector<model::Snapshot>& snapshots) {
  int64_t bytes = 0;
  for (const auto& s : snapshots) bytes += s.Bytes;
  // The second and fourth values are constants of this function, not taken from the snapshots;
  // 536870912 bytes is printed as "512.0 MB".
  return L::WorkbenchRecoveryNote(std::to_string(snapshots.size()), "200", formatBytes(bytes),
                                  formatBytes(536870912));
}

std::string recoveryExportName(const model::Snapshot& s) {
  std::string_view path = s.Path;
  while (path.ends_with('/')) path.remove_suffix(1);
  // The closing slashes are gone by now, so "notes/" yields "notes" where the search would
  // otherwise leave an empty name.
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos) {
    path.remove_prefix(slash + 1);
  }
  bool usable = !path.empty() && path != "." && path != "..";
  // The bytes are read as unsigned: with a signed char, 0xff would be negative, fall below 0x20
  // and make the name unusable although it holds no control character.
  for (const unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) usable = false;
  }
  std::string name = usable ? std::string(path) : std::string("snapshot");
  // The suffix is added after the fallback was chosen, so a patch with an unusable path gives
  // "snapshot.patch".
  if (s.Kind == kind::Patch) name += ".patch";
  return name;
}

bool recoveryExportable(const model::SnapshotDetail& d) {
  return d.Kind == kind::File || d.Kind == kind::Patch ||
         (d.Kind == kind::Abort && d.Paths.size() == 1);
}

std::string recoveryExportName(const model::SnapshotDetail& d) {
  if (d.Kind != kind::Abort || d.Paths.size() != 1) {
    // The cast selects the overload for Snapshot; without it the call would pick this same
    // function again and never return.
    return recoveryExportName(static_cast<const model::Snapshot&>(d));
  }
  // Copying into a Snapshot drops the detail's own fields and leaves d untouched, so Path can be
  // replaced. The kind stays abort, and no ".patch" is added.
  model::Snapshot one = d;
  one.Path = d.Paths.front();
  return recoveryExportName(one);
}

bool recoveryHasSavedCopy(std::string_view k) {
  return k == kind::File || k == kind::Patch || k == kind::Abort;
}

std::vector<int> filterRecoveryIndexes(const std::vector<model::Snapshot>& snapshots,
                                       std::string_view search) {
  // Lowered once for all rows, as recoveryContains expects; a search of blanks becomes empty and
  // lets every row pass.
  const std::string query = base::ToLower(base::TrimSpace(search));
  std::vector<int> out;
  out.reserve(snapshots.size());
  for (size_t i = 0; i < snapshots.size(); ++i) {
    const model::Snapshot& s = snapshots[i];
    // Stored text and shown text are both searched, so "force-push" finds the raw action and
    // "batch discard" its label. The query must lie within one field; words spread over two do not
    // match.
    if (query.empty() || recoveryContains(s.Path, query) ||
        recoveryContains(recoverySnapshotLabel(s), query) ||
        recoveryContains(recoveryActionLabel(s.Action), query) ||
        recoveryContains(s.Action, query) || recoveryContains(s.Kind, query) ||
        recoveryContains(s.ID, query)) {
      // The position in the full list is stored, so a filtered row can be mapped back to its
      // snapshot.
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

std::vector<int> filterReflogIndexes(const std::vector<model::ReflogEntry>& entries,
                                     std::string_view search) {
  const std::string query = base::ToLower(base::TrimSpace(search));
  std::vector<int> out;
  out.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const model::ReflogEntry& e = entries[i];
    // The full hash is searched beside the short one, so a piece past the abbreviation, such as
    // "89abcdef0123", still finds its entry.
    if (query.empty() || recoveryContains(e.Selector, query) || recoveryContains(e.Short, query) ||
        recoveryContains(e.Message, query) || recoveryContains(e.Hash, query)) {
      out.push_back(static_cast<int>(i));
    }
  }
  return out;
}

}  // namespace larkspire::views

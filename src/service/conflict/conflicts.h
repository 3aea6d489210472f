#pragma once

// The conflict operations of open repositories: the blocks of a conflicted
// file, replacing them by a side or by a hand-written text, resolving a whole
// file by side, its index stages, and Git's reuse of recorded resolutions.
//
// Every path is confined to the work tree twice: by text (an absolute path
// is taken as below the root, ".." may not climb out) and by resolution
// (folders on the way may be links only while they stay inside the work
// tree's real folder). A link as the conflicted file itself is never read or
// written through. Files are rewritten atomically beside themselves with
// their permission bits.
//
// Only a path Git holds unmerged is rewritten or staged: a committed file
// that merely contains markers is left alone. A whole-file resolve by side
// over a file the user has edited takes a work-tree snapshot of it first.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "model/conflict.h"
#include "service/core/operation_group.h"
#include "service/recovery/snapshot_store.h"

namespace larkspire::service {

struct repoState;

class Conflicts : public OperationGroup {
 public:
  Conflicts(const Env& env, std::shared_ptr<SnapshotStore> snapshots)
      : OperationGroup(env), snapshots_(std::move(snapshots)) {}

  // ---- Conflict blocks and conflict files ---------------------------------
  // The file's text, markers included; at most 4 MiB.
  base::Result<std::string> ConflictFile(const base::Context& ctx, std::string_view id,
                                         std::string_view path);
  // The blocks of the file in file order; none for a missing file.
  base::Result<std::vector<model::ConflictBlock>> ConflictBlocks(const base::Context& ctx,
                                                                 std::string_view id,
                                                                 std::string_view path);
  // Which index stages the path has.
  base::Result<model::ConflictInfo> ConflictInfo(const base::Context& ctx, std::string_view id,
                                                 std::string_view path);
  // The texts of the three stages, each cut at 256 KiB; all empty when one
  // is binary.
  base::Result<model::ConflictSides> ConflictSides(const base::Context& ctx, std::string_view id,
                                                   std::string_view path);
  // Writes content over the existing file; stages it once no block is left.
  // Content with a block cut short is refused before anything is written.
  base::Result<model::ConflictResult> SaveConflictFile(const base::Context& ctx,
                                                       std::string_view id, std::string_view path,
                                                       std::string_view content);
  // Replaces the blocks named by id with the chosen side ("ours", "theirs",
  // "both", "base"); stages the file once no block is left.
  base::Result<model::ConflictResult> ApplyConflictChoices(
      const base::Context& ctx, std::string_view id, std::string_view path,
      const std::map<std::string, std::string>& choices);
  // Replaces one block by a hand-written text free of markers; stages the
  // file once no block is left.
  base::Result<model::ConflictResult> ApplyConflictResult(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view path,
                                                          std::string_view blockID,
                                                          std::string_view text);
  // Resolves the whole file by "ours", "theirs" or "both" and stages it (a
  // side that deleted the file stages the deletion). "ours" and "theirs"
  // over a file that no longer holds only what Git wrote save it first.
  base::Err ResolveConflict(const base::Context& ctx, const model::ResolveRequest& req);

  // ---- Conflict memory --------------------------------------------------------
  base::Result<model::RerereStatus> RerereStatus(const base::Context& ctx, std::string_view id);
  // Writes both local switches.
  base::Err SetRerereEnabled(const base::Context& ctx, std::string_view id, bool enabled,
                             bool autoUpdate);
  // Reapplies recorded resolutions to the current conflicts.
  base::Err ApplyRerere(const base::Context& ctx, std::string_view id);
  // Forgets the recording of one path; false when Git had none.
  base::Result<bool> ForgetRererePath(const base::Context& ctx, std::string_view id,
                                      std::string_view path);
  // Git's diff of the recorded resolutions, cut at 256 KiB.
  base::Result<std::string> RerereDiff(const base::Context& ctx, std::string_view id);

  // The path Git receives for a forget: trimmed and cleaned by text; empty,
  // ".", ".." or leading out of or above the root is refused (validation).
  static base::Result<std::string> cleanRererePath(std::string_view path);

 private:
  // The path relative to the work-tree root after the textual confinement.
  base::Result<std::string> confined(const repoState& st, std::string_view path) const;
  // Parses data, then writes it over the file: the blocks left, or, when
  // none is, the file staged. Data with a block cut short is not written.
  base::Result<model::ConflictResult> writeAndFinish(const base::Context& ctx, repoState& st,
                                                     const std::string& rel, std::string_view data,
                                                     std::string_view op);
  // The repository for a rerere operation: open, with a work tree.
  base::Result<std::shared_ptr<repoState>> rerereWorktree(std::string_view id) const;

  const std::shared_ptr<SnapshotStore> snapshots_;
};

}  // namespace larkspire::service

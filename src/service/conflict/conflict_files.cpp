// Conflict blocks and conflict files: reading, replacing blocks, resolving
// whole files and the index stages of a conflicted path.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <optional>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/conflict.h"
#include "git/worktree_file.h"
#include "model/snapshot.h"
#include "service/conflict/conflicts.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

constexpr std::string_view kFileOp = "git.conflict.file";
constexpr std::string_view kBlocksOp = "git.conflict.blocks";
constexpr std::string_view kInfoOp = "git.conflict.info";
constexpr std::string_view kSidesOp = "git.conflict.sides";
constexpr std::string_view kResultOp = "git.conflict.result";
constexpr std::string_view kStageOp = "git.conflict.stage";
constexpr std::string_view kResolveOp = "git.conflict";
constexpr std::string_view kPathOp = "git.path";

// Each side shown is cut here.
constexpr size_t kSideMax = 256 << 10;

bool blank(std::string_view s) {
  return base::TrimSpace(s).empty();
}

// A failure of the file steps: a path that resolves out of the work tree is
// the caller's, like the textual escape; the rest is git_conflict of op.
base::Err fileFailure(std::string_view op, const base::Err& err) {
  if (apperr::AsError(err)) return err;
  if (base::Is(err, git::PathEscapesWorktree)) {
    return Invalid(kPathOp, "path escapes the repository");
  }
  if (base::Is(err, git::ConflictFileTooLarge)) {
    return apperr::New(apperr::codes::GitConflict, std::string(op),
                       "file is too large to edit in place");
  }
  return apperr::Wrap(apperr::codes::GitConflict, std::string(op), err);
}

// A full commit id, as Git writes it after a marker for a merge of an id
// (a pull merges the fetched commit by its id).
bool fullCommitID(std::string_view label) {
  return (label.size() == 40 || label.size() == 64) && std::ranges::all_of(label, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// What a marker label reads as: a full commit id is the branch at that
// commit, a local one before a remote-tracking one, else the short id;
// every other label is Git's own text.
std::string shownLabel(const git::Runner& runner, const base::Context& ctx,
                       const std::string& label) {
  if (!fullCommitID(label)) return label;
  constexpr std::string_view kLocal = "refs/heads/", kRemote = "refs/remotes/";
  auto refs = runner.Output(ctx, {"for-each-ref", "--points-at=" + label, "--format=%(refname)",
                                  std::string(kLocal), std::string(kRemote)});
  std::string remote;
  for (const std::string& ref : base::Fields(refs ? *refs : std::string())) {
    if (ref.starts_with(kLocal)) return ref.substr(kLocal.size());
    if (remote.empty() && ref.starts_with(kRemote) && !ref.ends_with("/HEAD")) {
      remote = ref.substr(kRemote.size());
    }
  }
  if (!remote.empty()) return remote;
  auto id = runner.Output(ctx, {"rev-parse", "--short", label});
  const std::string_view shortID = id ? base::TrimSpace(*id) : std::string_view();
  return shortID.empty() ? label.substr(0, 7) : std::string(shortID);
}

std::vector<model::ConflictBlock> toModel(const git::Runner& runner, const base::Context& ctx,
                                          const std::vector<git::ConflictBlock>& blocks) {
  std::map<std::string, std::string> shown;
  const auto named = [&](const std::string& label) -> const std::string& {
    auto it = shown.find(label);
    if (it == shown.end()) it = shown.emplace(label, shownLabel(runner, ctx, label)).first;
    return it->second;
  };
  std::vector<model::ConflictBlock> out;
  out.reserve(blocks.size());
  for (const git::ConflictBlock& b : blocks) {
    out.push_back(model::ConflictBlock{.ID = b.ID,
                                       .StartLine = b.StartLine,
                                       .Ours = base::Join(b.Ours, "\n"),
                                       .Theirs = base::Join(b.Theirs, "\n"),
                                       .Base = base::Join(b.Base, "\n"),
                                       .OursLabel = named(b.OursLabel),
                                       .TheirsLabel = named(b.TheirsLabel),
                                       .BaseLabel = named(b.BaseLabel),
                                       .HasBase = b.HasBase});
  }
  return out;
}

// Whether the file rel still holds only what Git wrote for its conflict:
// every side that has a stage comes back byte for byte, as Git checks it out,
// when each block is taken from that side. Anything else (an edit inside or
// outside a block, a file that cannot be read or parsed) counts as edited; a
// missing file has nothing to lose.
bool asGitLeftIt(const base::Context& ctx, const repoState& st, const std::string& rel,
                 const git::ConflictStages& stages) {
  auto data = git::ReadConflictFile(st.repo.Root, rel);
  if (!data) return base::IsNotExist(data.error());
  auto blocks = git::ParseConflictBlocks(*data);
  if (!blocks) return false;
  for (const auto& [stage, side] : {std::pair{2, git::kChoiceOurs}, {3, git::kChoiceTheirs}}) {
    if (!(stage == 2 ? stages.Ours : stages.Theirs)) continue;
    std::map<std::string, std::string> choices;
    for (const git::ConflictBlock& b : *blocks) choices[b.ID] = std::string(side);
    auto taken = git::ApplyConflictChoices(*data, choices);
    auto checkedOut = st.runner.Literal().Output(
        ctx, {"cat-file", "--filters", fmt::format(":{}:{}", stage, rel)});
    if (!taken || !checkedOut || *taken != *checkedOut) return false;
  }
  return true;
}

// The stages of rel; fails with git_conflict of op unless Git holds it
// unmerged.
base::Result<git::ConflictStages> unmergedStages(const base::Context& ctx, const repoState& st,
                                                 const std::string& rel, std::string_view op) {
  auto stages = git::ReadConflictStages(st.runner.Literal(), ctx, rel);
  if (!stages) return base::Fail(classify(ctx, op, stages.error()));
  if (!stages->Unmerged) {
    return base::Fail(
        apperr::New(apperr::codes::GitConflict, std::string(op), "path is not in conflict"));
  }
  return std::move(*stages);
}

}  // namespace

// By text first: the root itself and anything in a Git folder are refused.
base::Result<std::string> Conflicts::confined(const repoState& st, std::string_view path) const {
  const std::string full = TRY(worktreePath(st, path));
  const std::string root = base::CleanPath(st.repo.Root);
  // The root itself would make Git's pathspec every file of the tree.
  if (full == root) return base::Fail(Invalid(kPathOp, "path names the repository root"));
  std::string rel = full.substr(root == "/" ? 1 : root.size() + 1);
  // Nothing of a Git folder is a conflict file: writing there could plant a
  // hook or a configuration.
  for (const std::string& elem : base::SplitPath(rel)) {
    if (gitFolderName(elem)) return base::Fail(Invalid(kPathOp, "path escapes the repository"));
  }
  // Then by resolution, before Git or a file operation sees the path.
  if (git::CheckWorktreePath(st.repo.Root, rel)) {
    return base::Fail(Invalid(kPathOp, "path escapes the repository"));
  }
  return rel;
}

base::Result<std::string> Conflicts::ConflictFile(const base::Context&, std::string_view id,
                                                  std::string_view path) {
  auto st = TRY(state(id));
  const std::string rel = TRY(confined(*st, path));
  auto data = git::ReadConflictFile(st->repo.Root, rel);
  if (!data) return base::Fail(fileFailure(kFileOp, data.error()));
  return std::move(*data);
}

base::Result<std::vector<model::ConflictBlock>> Conflicts::ConflictBlocks(const base::Context& ctx,
                                                                          std::string_view id,
                                                                          std::string_view path) {
  auto st = TRY(state(id));
  const std::string rel = TRY(confined(*st, path));
  auto data = git::ReadConflictFile(st->repo.Root, rel);
  if (!data) {
    // A side that deleted the file leaves nothing to parse.
    if (base::IsNotExist(data.error())) return std::vector<model::ConflictBlock>{};
    return base::Fail(fileFailure(kBlocksOp, data.error()));
  }
  auto blocks = git::ParseConflictBlocks(*data);
  if (!blocks) return base::Fail(fileFailure(kBlocksOp, blocks.error()));
  return toModel(st->runner, ctx, *blocks);
}

base::Result<model::ConflictInfo> Conflicts::ConflictInfo(const base::Context& ctx,
                                                          std::string_view id,
                                                          std::string_view path) {
  auto st = TRY(state(id));
  if (blank(path)) return base::Fail(Invalid(kInfoOp, "missing path"));
  const std::string rel = TRY(confined(*st, path));
  auto stages = git::ReadConflictStages(st->runner.Literal(), ctx, rel);
  if (!stages) return base::Fail(classify(ctx, kInfoOp, stages.error()));
  return model::ConflictInfo{.Unmerged = stages->Unmerged,
                             .Base = stages->Base,
                             .Ours = stages->Ours,
                             .Theirs = stages->Theirs};
}

base::Result<model::ConflictSides> Conflicts::ConflictSides(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view path) {
  auto st = TRY(state(id));
  const std::string rel = TRY(confined(*st, path));
  std::array<std::optional<git::StageHead>, 3> heads;
  bool any = false;
  for (int stage = 1; stage <= 3; ++stage) {
    // A side that deleted the file has no stage: it shows as empty.
    auto head = git::ReadStageHead(st->runner, ctx, stage, rel, kSideMax);
    if (!head) continue;
    heads[stage - 1] = std::move(*head);
    any = true;
  }
  if (!any) {
    if (auto err = ctx.Err()) return base::Fail(classify(ctx, kSidesOp, err));
    return base::Fail(apperr::New(apperr::codes::GitConflict, std::string(kSidesOp),
                                  "conflict stages are unavailable"));
  }
  model::ConflictSides sides;
  std::array<std::string*, 3> texts = {&sides.Base, &sides.Ours, &sides.Theirs};
  for (size_t i = 0; i < heads.size(); ++i) {
    if (!heads[i]) continue;
    if (heads[i]->Bytes.find('\0') != std::string::npos) {
      sides.Base.clear();
      sides.Ours.clear();
      sides.Theirs.clear();
      sides.Binary = true;
      return sides;
    }
    if (heads[i]->Cut) sides.Truncated = true;
    *texts[i] = std::move(heads[i]->Bytes);
  }
  return sides;
}

base::Result<model::ConflictResult> Conflicts::writeAndFinish(const base::Context& ctx,
                                                              repoState& st, const std::string& rel,
                                                              std::string_view data,
                                                              std::string_view op) {
  // Checked before the file is touched: a failure leaves it as it was.
  auto blocks = git::ParseConflictBlocks(data);
  if (!blocks) return base::Fail(fileFailure(kBlocksOp, blocks.error()));
  TRY(fileFailure(op, git::ReplaceWorktreeFile(st.repo.Root, rel, data)));
  model::ConflictResult result;
  if (!blocks->empty()) {
    result.Blocks = toModel(st.runner, ctx, *blocks);
    return result;
  }
  if (auto err = st.runner.Literal().RunOK(ctx, {"add", "-A", "--", rel})) {
    return base::Fail(classify(ctx, kStageOp, err));
  }
  result.Resolved = true;
  return result;
}

base::Result<model::ConflictResult> Conflicts::SaveConflictFile(const base::Context& ctx,
                                                                std::string_view id,
                                                                std::string_view path,
                                                                std::string_view content) {
  auto st = TRY(state(id));
  std::lock_guard lock(st->write);
  const std::string rel = TRY(confined(*st, path));
  TRY(unmergedStages(ctx, *st, rel, kFileOp));
  return writeAndFinish(ctx, *st, rel, content, kFileOp);
}

base::Result<model::ConflictResult> Conflicts::ApplyConflictChoices(
    const base::Context& ctx, std::string_view id, std::string_view path,
    const std::map<std::string, std::string>& choices) {
  auto st = TRY(state(id));
  if (blank(path) || choices.empty()) {
    return base::Fail(Invalid(kBlocksOp, "missing path or choices"));
  }
  std::lock_guard lock(st->write);
  const std::string rel = TRY(confined(*st, path));
  TRY(unmergedStages(ctx, *st, rel, kBlocksOp));
  auto data = git::ReadConflictFile(st->repo.Root, rel);
  if (!data) return base::Fail(fileFailure(kBlocksOp, data.error()));
  auto updated = git::ApplyConflictChoices(*data, choices);
  if (!updated) return base::Fail(fileFailure(kBlocksOp, updated.error()));
  return writeAndFinish(ctx, *st, rel, *updated, kBlocksOp);
}

base::Result<model::ConflictResult> Conflicts::ApplyConflictResult(const base::Context& ctx,
                                                                   std::string_view id,
                                                                   std::string_view path,
                                                                   std::string_view blockID,
                                                                   std::string_view text) {
  auto st = TRY(state(id));
  if (blank(path) || blank(blockID)) {
    return base::Fail(Invalid(kResultOp, "missing path or block"));
  }
  std::lock_guard lock(st->write);
  const std::string rel = TRY(confined(*st, path));
  TRY(unmergedStages(ctx, *st, rel, kResultOp));
  auto data = git::ReadConflictFile(st->repo.Root, rel);
  if (!data) return base::Fail(fileFailure(kResultOp, data.error()));
  auto updated = git::ApplyConflictResult(*data, blockID, text);
  if (!updated) return base::Fail(fileFailure(kResultOp, updated.error()));
  return writeAndFinish(ctx, *st, rel, *updated, kResultOp);
}

base::Err Conflicts::ResolveConflict(const base::Context& ctx, const model::ResolveRequest& req) {
  auto st = TRY(state(req.RepoID));
  if (blank(req.Path)) return Invalid(kResolveOp, "missing path");
  if (req.Choice != git::kChoiceOurs && req.Choice != git::kChoiceTheirs &&
      req.Choice != git::kChoiceBoth) {
    return Invalid(kResolveOp, "unknown conflict choice");
  }
  std::lock_guard lock(st->write);
  const std::string rel = TRY(confined(*st, req.Path));
  const git::ConflictStages stages = TRY(unmergedStages(ctx, *st, rel, kResolveOp));
  const base::Err noBothSides = apperr::New(apperr::codes::GitConflict, std::string(kResolveOp),
                                            std::string(model::kNoBothSides));
  // A side that deleted the file left nothing to keep beside the other.
  if (req.Choice == git::kChoiceBoth && !(stages.Ours && stages.Theirs)) return noBothSides;
  // "both" keeps every line of every block; a side replaces the file.
  SnapshotStore::WorktreeSnapshot saved;
  if (req.Choice != git::kChoiceBoth && !asGitLeftIt(ctx, *st, rel, stages)) {
    saved = TRY(snapshots_->snapshotWorktreeMode(ctx, *st, req.RepoID, rel,
                                                 model::snapshot_action::ResolveConflict, {rel},
                                                 /*includeGiven=*/true));
  }
  base::Err err = git::ResolveConflict(st->runner.Literal(), ctx, st->repo.Root, rel, req.Choice);
  // A failed resolve keeps the snapshot: the file may have changed already.
  snapshots_->recordAbortSnapshotState(st->repo.Root, saved.Folder);
  if (base::Is(err, git::NoConflictMarkers)) return noBothSides;
  if (base::Is(err, git::PathEscapesWorktree)) return fileFailure(kResolveOp, err);
  return classify(ctx, kResolveOp, err);
}

}  // namespace larkspire::service

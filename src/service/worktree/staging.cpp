// Staging: moving whole files, hunks and chosen lines between the work tree
// and the index, one file at a time or as a batch with an outcome per path.

#include "service/worktree/staging.h"

#include <errno.h>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "apperr/error.h"
#include "base/strings.h"
#include "config/settings.h"
#include "config/store.h"
#include "git/blob.h"
#include "git/index_commands.h"
#include "git/index_file.h"
#include "git/status.h"
#include "git/worktree_file.h"
#include "service/core/classify.h"
#include "service/core/conflict_guard.h"
#include "service/core/diff_after_stage.h"
#include "service/core/shown_diff.h"
#include "service/core/staged_counts.h"
#include "service/core/validate.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

constexpr const char* kStageOp = "git.stage";
constexpr const char* kPlanOp = "git.stage.plan";
constexpr const char* kMixedOp = "git.mixed";
constexpr const char* kBatchOp = "git.batch.stage";

// A batch hands git at most this many paths per command: a few commands for
// a large change list, with a cancel and the progress seen between them.
constexpr size_t kPathsPerCommand = 5000;

// One path of a batch with the paths its command names: a staged rename
// leaves the index with its source.
struct batchPath {
  std::string path;
  std::vector<std::string> args;
};

// Stages or unstages the paths of items in one command. It runs to its end
// whatever happens to the batch's context: git killed while it writes the
// index would leave index.lock behind.
base::Err stageCommand(const repoState& st, bool unstage, bool unborn,
                       std::span<const batchPath> items) {
  std::vector<std::string> args;
  for (const batchPath& item : items) args.insert(args.end(), item.args.begin(), item.args.end());
  const base::Context whole = base::Context::Background();
  if (!unstage) return git::StageFiles(st.runner, whole, args);
  if (unborn) return git::RemoveCached(st.runner, whole, args);
  return git::UnstageFiles(st.runner, whole, args);
}

// A file with conflict markers left in it is never staged.
base::Err refuseMarkers(const repoState& st, std::string_view path) {
  if (TRY(worktreeHasConflictMarkers(st, path))) {
    return apperr::New(apperr::codes::GitConflict, kStageOp, "conflict markers remain");
  }
  return nullptr;
}

// Hunk and line patches of a file that mixes line ends would rewrite the
// ends of the lines they touch: refused, on the side being changed.
// indexBytes, when given, are the index's copy of path.
base::Err refuseMixed(const base::Context& ctx, repoState& st, std::string_view path, bool unstage,
                      const char* op, const std::optional<std::string>& indexBytes = std::nullopt) {
  bool mixed = indexBytes ? lineEndScan().Feed(*indexBytes)
               : unstage  ? TRY(indexMixed(ctx, st, path))
                          : TRY(worktreeMixed(st, path));
  if (mixed) {
    return apperr::New(apperr::codes::GitMixedEndings, op,
                       "mixed line endings cannot be staged by hunk");
  }
  return nullptr;
}

// The diff of path last shown, when a stage with the expected fingerprint
// may cut it without reading it again: the work-tree side only, read with
// context, its sources provably unchanged since.
// Its sources as they are now go to now.
std::optional<git::Diff> shownDiff(const repoState& st, const std::string& path, bool unstage,
                                   std::string_view expected, int64_t context,
                                   std::optional<diffSources>& now) {
  if (unstage || expected.empty()) return std::nullopt;
  now = diffSourcesOf(st.repo, path);
  if (!now) return std::nullopt;
  return st.shown.match(path, context, expected, *now);
}

// What a stage of lines or a hunk of the shown diff will leave, worked out
// on a thread of its own while git applies the patch (or here when no
// thread can be started).
class stageWorkout {
 public:
  stageWorkout(const git::Diff& diff, const model::StageRequest& req, const diffSources& now,
               int64_t context) {
    auto work = [this, &diff, &req, &now, context] {
      out_ = diffAfterStage(diff, req.Hunk, req.Lines, now.content, context,
                            plainDiffSettings(now.settings));
    };
    try {
      thread_ = std::jthread(work);
    } catch (const std::system_error&) {
      work();
    }
  }
  // Waits for the outcome.
  const std::optional<stageOutcome>& get() {
    if (thread_.joinable()) thread_.join();
    return out_;
  }

 private:
  std::optional<stageOutcome> out_;
  std::jthread thread_;
};

// After the stage: the diff that is left and, when the file was not staged
// before, its staged counts, kept for the reads the stage is followed by,
// without git. Kept only when the index now holds at path exactly the
// content worked out, whoever wrote it last, and under that index's
// checksum.
void keepStaged(repoState& st, const std::string& path, const git::Diff& diff,
                const stageOutcome& out, const diffSources& now, int64_t context,
                const countSettings& settingsBefore) {
  auto index = readIndexFile(st.repo.GitDir);
  if (!index) return;
  auto tail = indexTailOf(*index);
  auto entry = git::FindIndexEntry(*index, path, out.indexBlob.size() / 2);
  if (!tail || !entry || entry->OID != out.indexBlob) return;
  if (out.diff && !out.diff->Hunks.empty()) {
    diffSources next = now;
    next.indexTail = *tail;
    next.indexSize = static_cast<int64_t>(index->size());
    if (auto token = diffFingerprint(st, path, false, *out.diff)) {
      st.shown.keep(path, context, std::move(*token), next, *out.diff);
    }
  }
  // The counts hold when HEAD had what the index had before: the status
  // shows these blobs only then.
  if (out.stagedCounts && !st.staged.wasStaged(path)) {
    const std::string blobs =
        fmt::format("{} {} {} {}", entry->Mode, entry->Mode, diff.OldOID, entry->OID);
    st.staged.seed({path, "", blobs}, *out.stagedCounts, settingsBefore, countSettingsOf(st.repo),
                   std::move(*tail));
  }
}

// A diff of changed lines alone between two blobs it names: no new, deleted
// or binary file, no submodule, no mode or type change.
bool plainContentChange(const git::Diff& d) {
  return !d.Binary && !d.Submodule && !d.NewFile && !d.DeletedFile && !d.TypeChange &&
         !d.Hunks.empty() && d.OldMode.empty() && d.NewMode.empty() && !d.OldOID.empty() &&
         !d.NewOID.empty();
}

// The staged line counts a whole-file stage leaves, from the work-tree diff
// git would show before it: the index then takes the diff's new side, so
// when HEAD held the old one the staged diff is that diff, counted alike. A
// diff of a new, deleted or binary file, a submodule, a mode or type change,
// or one a diff driver may read otherwise gives none.
std::optional<git::Stat> wholeFileCounts(const git::Diff& diff, const diffSources& sources) {
  if (!plainContentChange(diff) || !plainDiffSettings(sources.settings)) {
    return std::nullopt;
  }
  const auto [added, removed] = diff.ChangedLineCount();
  return git::Stat{added, removed, false};
}

// Whether the work-tree diff of path, read now, would be diff, the staged
// diff kept from before a whole-file unstage: the index holds the blob of its
// old side again (and git looks at the file), the file holds its new side
// byte for byte with that mode, read under the same settings, and no filter
// driver's program can change what git reads.
bool worktreeShowsStaged(const base::Context& ctx, const repoState& st, const std::string& path,
                         const keptStagedDiff& kept, const diffSources& now) {
  const git::Diff& d = kept.diff;
  if (!plainContentChange(d) || d.OldPath != d.NewPath || !(now.settings == kept.from.settings) ||
      !S_ISREG(now.mode)) {
    return false;
  }
  auto index = readIndexFile(st.repo.GitDir);
  if (!index || indexTailOf(*index) != now.indexTail) return false;
  auto entry = git::FindIndexEntry(*index, path, d.OldOID.size() / 2);
  // The diff shows no mode: the file's executable bit is the entry's.
  if (!entry || entry->TakenOnTrust || entry->OID != d.OldOID ||
      !(entry->Mode == "100644" || entry->Mode == "100755") ||
      ((now.mode & S_IXUSR) != 0) != (entry->Mode == "100755")) {
    return false;
  }
  return git::BlobOID(now.content, d.NewOID.size()) == d.NewOID &&
         !underFilterDriver(ctx, st.runner, path, now);
}

// After an unstage: the staged diff kept from before, when it is now the
// work-tree diff of path, is kept as that.
void keepWorktreeFromStaged(const base::Context& ctx, repoState& st, const std::string& path,
                            int64_t context, const keptStagedDiff& kept) {
  std::optional<diffSources> now = diffSourcesOf(st.repo, path);
  if (!now || !worktreeShowsStaged(ctx, st, path, kept, *now)) return;
  if (auto token = diffFingerprint(st, path, false, kept.diff)) {
    st.shown.keep(path, context, std::move(*token), *now, kept.diff);
  }
}

// The staged diff of path git would show now, kept from its last read, and
// the index's copy of the file when the work tree holds the same bytes.
struct currentStagedDiff {
  keptStagedDiff kept;
  std::optional<std::string> indexBytes;
};

std::optional<currentStagedDiff> currentStaged(const repoState& st, const std::string& path,
                                               int64_t context) {
  auto now = stagedSourcesOf(st.repo, path);
  if (!now) return std::nullopt;
  auto diff = st.shown.currentStaged(path, context, *now);
  if (!diff) return std::nullopt;
  currentStagedDiff out{{path, context, std::move(*now), std::move(*diff)}, std::nullopt};
  if (auto work = diffSourcesOf(st.repo, path);
      work && git::BlobOID(work->content, out.kept.diff.NewOID.size()) == out.kept.diff.NewOID) {
    out.indexBytes = std::move(work->content);
  }
  return out;
}

// What a batch decides one path by.
struct batchPathState {
  bool conflict = false;
  bool untracked = false;
  bool staged = false;
  bool unstaged = false;
  std::string renamedFrom;  // the source of a staged rename
};

struct batchStatus {
  bool unborn = false;
  std::unordered_map<std::string, batchPathState> paths;
};

batchStatus readStatus(const git::Status& status) {
  batchStatus out;
  out.unborn = status.Unborn;
  for (const git::FileStatus& f : status.Files) {
    out.paths[f.Path] = {f.Conflict, f.Untracked, !f.Untracked && f.IndexChanged(),
                         f.Untracked || f.WorktreeChanged(), f.OrigPath};
  }
  return out;
}

// The status the caller saw, corrected by the index file: a path in
// conflict there is one, and a rename's source back in the index is none.
// A branch said to have no commit is asked. None when the index cannot be
// read as a whole.
std::optional<batchStatus> seenStatus(const repoState& st, const model::SeenStatus& seen) {
  auto index = readIndexFile(st.repo.GitDir);
  if (!index) return std::nullopt;
  std::set<std::string, std::less<>> conflicted, present;
  bool read = false;
  for (const size_t oidBytes : {size_t{20}, size_t{32}}) {
    conflicted.clear();
    present.clear();
    read = git::WalkIndex(*index, oidBytes, [&](const git::IndexRecord& e) {
      (e.Stage == 0 ? present : conflicted).emplace(e.Path);
    });
    if (read) break;
  }
  if (!read) return std::nullopt;
  batchStatus out;
  out.unborn = seen.Unborn && !git::ResolveCommit(st.runner, base::Context::Background(), "HEAD");
  for (const model::Change& c : seen.Changes) {
    std::string from = c.OldPath;
    if (present.contains(from)) from.clear();
    out.paths[c.Path] = {c.Conflict || conflicted.contains(c.Path), c.Untracked,
                         c.Staged && !c.Untracked, c.Unstaged || c.Untracked, std::move(from)};
  }
  return out;
}

// What a whole-file stage of path leaves as its staged counts, taken before
// the stage from the work-tree diff kept of it.
struct wholeStageCounts {
  std::string path;
  git::Diff diff;
  diffSources sources;
  git::Stat counts;
  countSettings settingsBefore;
};

std::optional<wholeStageCounts> countsOfWholeStage(repoState& st, const std::string& path,
                                                   int64_t context) {
  if (path.empty()) return std::nullopt;
  std::optional<diffSources> now = diffSourcesOf(st.repo, path);
  if (!now) return std::nullopt;
  auto kept = st.shown.lookup(path, context, *now);
  if (!kept) return std::nullopt;
  auto counts = wholeFileCounts(kept->first, *now);
  if (!counts) return std::nullopt;
  return wholeStageCounts{path, std::move(kept->first), std::move(*now), *counts,
                          countSettingsOf(st.repo)};
}

// After the stage: the counts kept when the index holds the diff's new side.
void keepWholeStageCounts(repoState& st, const wholeStageCounts& w, int64_t context) {
  keepStaged(
      st, w.path, w.diff,
      stageOutcome{.diff = std::nullopt, .indexBlob = w.diff.NewOID, .stagedCounts = w.counts},
      w.sources, context, w.settingsBefore);
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------

void batchStagePerPath(const base::Context& ctx, const repoState& st, bool unstage, bool unborn,
                       std::span<const batchPath> items, model::BatchOutcome& outcome) {
  for (const batchPath& item : items) {
    // A cancel stops before the next command; the paths left are not filed.
    if (ctx.Err()) return;
    base::Err err = stageCommand(st, unstage, unborn, std::span(&item, 1));
    if (!err) {
      outcome.Succeeded.push_back(item.path);
      continue;
    }
    outcome.Failed.push_back(item.path);
    outcome.FailureReasons[item.path] = failureReason(err);
    if (apperr::Is(classify(ctx, kBatchOp, err), apperr::codes::GitLocked)) outcome.Locked = true;
  }
}

// ---- Operations -------------------------------------------------------------

base::Err WorkingTree::Stage(const base::Context& ctx, const model::StageRequest& req) {
  auto st = TRY(state(req.RepoID));
  std::lock_guard lock(st->write);
  const std::string& path = req.Path;  // literal: only an empty path is refused
  if (path.empty()) return Invalid(kStageOp, "missing path");
  if (!req.Unstage) TRY(refuseMarkers(*st, path));

  if (req.Hunk < 0) {
    if (!req.Lines.empty()) return Invalid(kStageOp, "line staging requires a hunk");
    return req.Unstage ? unstageWhole(ctx, *st, req) : stageWhole(ctx, *st, path);
  }

  const int64_t context = diffContext();
  // An unstage cuts the staged diff last read while it is what git shows.
  std::optional<currentStagedDiff> staged;
  if (req.Unstage) staged = currentStaged(*st, path, context);
  TRY(refuseMixed(ctx, *st, path, req.Unstage, kStageOp,
                  staged ? staged->indexBytes : std::nullopt));
  git::Diff diff;
  std::optional<diffSources> now;
  const bool shown = [&] {
    auto kept = shownDiff(*st, path, req.Unstage, req.Expected, context, now);
    if (kept) diff = std::move(*kept);
    return kept.has_value();
  }();
  if (staged) {
    TRY(refuseStale(*st, path, true, staged->kept.diff, req.Expected));
    diff = staged->kept.diff;
  } else if (!shown) {
    auto read = stagingDiff(ctx, *st, path, req.Unstage, context);
    if (!read) return classify(ctx, "git.stage.diff", read.error());
    TRY(refuseStale(*st, path, req.Unstage, *read, req.Expected));
    diff = std::move(*read);
  }

  const git::PatchDirection dir = stagingDirection(req.Unstage);
  auto patch = req.Lines.empty() ? git::HunkPatch(diff, req.Hunk, dir)
                                 : git::LinePatch(diff, req.Hunk, req.Lines, dir);
  if (!patch) {
    const char* op = req.Lines.empty() ? "git.stage.hunk" : "git.stage.lines";
    return apperr::Wrap(apperr::codes::Validation, op, patch.error());
  }
  st->shown.forget();
  const countSettings settingsBefore = shown ? countSettingsOf(st->repo) : countSettings{};
  std::optional<stageWorkout> workout;
  if (shown) workout.emplace(diff, req, *now, context);
  base::Err err =
      classify(ctx, "git.apply", git::ApplyCached(st->runner, ctx, *patch, req.Unstage));
  if (workout && workout->get() && !err) {
    keepStaged(*st, path, diff, *workout->get(), *now, context, settingsBefore);
  }
  if (staged && !err) keepWorktreeFromStaged(ctx, *st, path, context, staged->kept);
  return err;
}

// The whole file into the index. The work-tree diff kept of it, when it is
// what git would show now, gives the staged counts after: no read of them.
base::Err WorkingTree::stageWhole(const base::Context& ctx, repoState& st,
                                  const std::string& path) {
  const int64_t context = diffContext();
  const std::optional<wholeStageCounts> counts = countsOfWholeStage(st, path, context);
  TRY(classify(ctx, kStageOp, git::StageFile(st.runner, ctx, path)));
  if (counts) keepWholeStageCounts(st, *counts, context);
  return nullptr;
}

// The whole file out of the index. When the staged diff kept of it is what
// git now shows for the work tree, it is kept as the file's work-tree diff:
// the screen that shows it next reads no git.
base::Err WorkingTree::unstageWhole(const base::Context& ctx, repoState& st,
                                    const model::StageRequest& req) {
  const int64_t context = diffContext();
  const std::optional<keptStagedDiff> kept = st.shown.staged(req.Path, context);
  TRY(classify(ctx, kStageOp, git::UnstageFile(st.runner, ctx, req.Path, req.RenamedFrom)));
  if (kept) keepWorktreeFromStaged(ctx, st, req.Path, context, *kept);
  return nullptr;
}

base::Err WorkingTree::StagePlan(const base::Context& ctx, const model::StagePlanRequest& req) {
  const bool unstage = req.Unstage;
  auto st = TRY(state(req.RepoID));
  const std::string& path = req.Path;  // literal: only an empty path is refused
  if (path.empty() || req.Ops.empty()) return Invalid(kPlanOp, "missing path or operations");
  std::lock_guard lock(st->write);
  if (!unstage) TRY(refuseMarkers(*st, path));
  TRY(refuseMixed(ctx, *st, path, unstage, kPlanOp));
  git::Diff diff;
  std::optional<diffSources> now;
  if (auto shown = shownDiff(*st, path, unstage, req.Expected, diffContext(), now)) {
    diff = std::move(*shown);
  } else {
    diff = TRY(planDiff(ctx, *st, path, unstage, diffContext()));
    TRY(refuseStale(*st, path, unstage, diff, req.Expected));
  }
  auto patch = planPatch(req.Ops, diff, stagingDirection(unstage));
  if (!patch) return apperr::Wrap(apperr::codes::Validation, kPlanOp, patch.error());
  st->shown.forget();
  return classify(ctx, "git.apply", git::ApplyCached(st->runner, ctx, *patch, unstage));
}

model::BatchResult WorkingTree::BatchStage(const base::Context& ctx, std::string_view id,
                                           const std::vector<std::string>& paths, bool unstage,
                                           const model::BatchProgress& progress,
                                           const model::SeenStatus* seen) {
  auto found = state(id);
  if (!found) return {model::BatchOutcome{}, found.error()};
  repoState& st = **found;
  model::BatchOutcome out;
  out.RepoID = std::string(id);
  out.Action = unstage ? model::batch_action::Unstage : model::batch_action::Stage;

  std::lock_guard lock(st.write);
  // The status the caller saw, with the index's own word on conflicts and
  // rename sources; the status read now when the caller saw none or the
  // index cannot be read.
  std::optional<batchStatus> status;
  if (seen) status = seenStatus(st, *seen);
  if (!status) {
    auto read = git::ReadStatus(st.runner, ctx);
    if (!read) return {std::move(out), classify(ctx, "git.batch.status", read.error())};
    status = readStatus(*read);
  }

  std::vector<batchPath> chosen;
  for (const std::string& path : uniquePaths(paths)) {
    auto skip = [&](const std::string& code) {
      out.Skipped.push_back(path);
      out.SkipReasons[path] = code;
    };
    auto choose = [&](const std::string& renamedFrom) {
      batchPath item{path, {path}};
      if (!renamedFrom.empty() && renamedFrom != path) item.args.push_back(renamedFrom);
      chosen.push_back(std::move(item));
    };
    auto it = status->paths.find(path);
    if (it == status->paths.end()) {
      skip(presentInWorktree(st, path) ? model::skip_reason::Nothing : model::skip_reason::Missing);
      continue;
    }
    const batchPathState& f = it->second;
    if (f.conflict) {
      skip(model::skip_reason::Conflict);
    } else if (unstage) {
      if (f.untracked) {
        skip(model::skip_reason::Untracked);
      } else if (f.staged) {
        choose(f.renamedFrom);
      } else {
        skip(model::skip_reason::UnstageState);
      }
    } else if (f.untracked) {
      choose({});
    } else if (!f.unstaged) {
      skip(model::skip_reason::Nothing);
    } else if (auto markers = worktreeHasConflictMarkers(st, path); markers && *markers) {
      skip(model::skip_reason::Markers);
    } else {
      choose({});
    }
  }
  if (chosen.empty()) return {std::move(out), nullptr};

  // What the shown file's diff leaves once it moved: its staged counts after
  // a stage, its work-tree diff after an unstage.
  const int64_t context = diffContext();
  std::optional<wholeStageCounts> shownCounts;
  std::optional<keptStagedDiff> shownStaged;
  const std::string shownPath = unstage ? st.shown.stagedPath() : st.shown.workPath();
  const bool shownMoves = std::any_of(chosen.begin(), chosen.end(), [&](const batchPath& item) {
    return item.path == shownPath && item.args.size() == 1;
  });
  if (shownMoves && unstage) shownStaged = st.shown.staged(shownPath, context);
  if (shownMoves && !unstage) shownCounts = countsOfWholeStage(st, shownPath, context);

  const bool unborn = status->unborn;
  const std::span<const batchPath> all(chosen);
  for (size_t at = 0; at < all.size();) {
    if (base::Err err = ctx.Err()) return {std::move(out), classify(ctx, kBatchOp, err)};
    const std::span<const batchPath> part =
        all.subspan(at, std::min(kPathsPerCommand, all.size() - at));
    at += part.size();
    base::Err err = stageCommand(st, unstage, unborn, part);
    if (!err) {
      for (const batchPath& item : part) out.Succeeded.push_back(item.path);
    } else if (apperr::Is(classify(ctx, kBatchOp, err), apperr::codes::GitLocked)) {
      // Every path left would meet the same lock: no retry one by one.
      out.Locked = true;
      const std::string reason = failureReason(err);
      for (const batchPath& item : all.subspan(at - part.size())) {
        out.Failed.push_back(item.path);
        out.FailureReasons[item.path] = reason;
      }
      break;
    } else {
      // One path spoilt the command: the others of it go one by one.
      batchStagePerPath(ctx, st, unstage, unborn, part, out);
    }
    if (progress) progress(at, all.size());
  }
  if (base::Err err = ctx.Err()) return {std::move(out), classify(ctx, kBatchOp, err)};
  const bool shownDone =
      std::find(out.Succeeded.begin(), out.Succeeded.end(), shownPath) != out.Succeeded.end();
  if (shownDone && shownCounts) keepWholeStageCounts(st, *shownCounts, context);
  if (shownDone && shownStaged) keepWorktreeFromStaged(ctx, st, shownPath, context, *shownStaged);
  return {std::move(out), nullptr};
}

}  // namespace larkspire::service

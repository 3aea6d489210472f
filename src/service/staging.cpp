// Staging: moving whole files, hunks and chosen lines between the work tree
// and the index, one file at a time or as a batch with an outcome per path.

#include "service/staging.h"

#include <errno.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "apperr/error.h"
#include "base/strings.h"
#include "config/settings.h"
#include "config/store.h"
#include "git/index_commands.h"
#include "git/status.h"
#include "git/worktree_file.h"
#include "service/classify.h"
#include "service/conflict_guard.h"
#include "service/git.h"

namespace larkspire::service {
namespace {

// Operation names carried by the errors. A refusal for mixed line ends carries the caller's name;
// kMixedOp marks a scan that itself failed.
constexpr const char* kStageOp = "git.stage";
constexpr const char* kPlanOp = "git.stage.plan";
constexpr const char* kMixedOp = "git.mixed";
constexpr const char* kBatchOp = "git.batch.stage";

base::Err invalid(const char* op, std::string msg) {
  return apperr::New(apperr::codes::Validation, op, std::move(msg));
}

// A file with conflict markers left in it is never staged.
base::Err refuseMarkers(const repoState& st, std::string_view path) {
  // A scan that fails also stops the staging, because TRY hands its error to the caller.
  if (TRY(worktreeHasConflictMarkers(st, path))) {
    return apperr::New(apperr::codes::GitConflict, kStageOp, "conflict markers remain");
  }
  return nullptr;
}

// Hunk and line patches of a file that mixes line ends would rewrite the
// ends of the lines they touch: refused, on the side being changed.
base::Err refuseMixed(const base::Context& ctx, repoState& st, std::string_view path, bool unstage,
                      const char* op) {
  // Staging scans the file in the work tree, unstaging scans the staged copy.
  bool mixed = unstage ? TRY(indexMixed(ctx, st, path)) : TRY(worktreeMixed(st, path));
  if (mixed) {
    return apperr::New(apperr::codes::GitMixedEndings, op,
                       "mixed line endings cannot be staged by hunk");
  }
  return nullptr;
}

// The screen's view of the diff must still be the diff being cut.
base::Err refuseStale(const base::Context& ctx, Git& g, repoState& st, const std::string& path,
                      bool unstage, std::string_view expected) {
  // An empty fingerprint means the caller asked for no check. Both callers hold the write lock
  // from here until the patch is applied, so another operation taking that lock cannot slip in
  // between.
  if (expected.empty()) return nullptr;
  std::string now = TRY(g.fileFingerprint(ctx, st, path, unstage));
  if (now != expected) {
    return apperr::New(apperr::codes::GitStale, "git.stage.stale",
                       "the diff changed since it was shown");
  }
  return nullptr;
}

// Whether the index has any entry for the path.
bool inIndex(const base::Context& ctx, const repoState& st, const std::string& path) {
  auto out = st.runner.Literal().Output(ctx, {"ls-files", "-z", "--cached", "--", path});
  // A failed listing counts as "has an entry", so that indexMixed reports its own error instead of
  // taking the file for a staged deletion. A conflicted path is listed too, although it has no
  // stage 0 copy.
  return !out || !out->empty();
}

// Counts characters, not bytes, so the cut never falls inside a UTF-8 sequence. With maxChars 3,
// "abc" comes back unchanged and "abcd" becomes "abc" plus the ellipsis, which is not counted in
// the limit.
std::string cutText(std::string_view text, size_t maxChars) {
  size_t pos = 0;
  for (size_t n = 0; n < maxChars && pos < text.size(); ++n) {
    pos += base::DecodeRune(text, pos).size;
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "\u2026";
}

}  // namespace

// ---- Helpers ----------------------------------------------------------------

base::Result<std::string> planPatch(std::span<const model::DiffOp> picks, const git::Diff& diff,
                                    git::PatchDirection dir) {
  // What the operations ask of one hunk: all of it, or a sorted set of lines without duplicates.
  // Once whole is set, lines stays empty.
  struct pick {
    bool whole = false;
    std::set<int64_t> lines;
  };
  // Merges the operations by hunk, so their order and repeats do not matter. For example, lines
  // {3} of hunk 2, then hunk 0 without lines, then lines {1} of hunk 2 give hunk 0 whole followed
  // by hunk 2 with lines {1, 3}.
  std::map<int64_t, pick> byHunk;  // ascending hunk order
  const auto count = static_cast<int64_t>(diff.Hunks.size());
  for (const model::DiffOp& op : picks) {
    // Checked before the index is used, since a negative value cast to size_t below would become a
    // huge one.
    if (op.Hunk < 0 || op.Hunk >= count) {
      return base::Fail(base::Errorf("hunk {} out of range", op.Hunk));
    }
    pick& p = byHunk[op.Hunk];
    // No lines means the whole hunk, and that wins over line picks made before or after it.
    if (op.Lines.empty()) {
      p.whole = true;
      p.lines.clear();
    } else if (!p.whole) {
      p.lines.insert(op.Lines.begin(), op.Lines.end());
    }
  }
  std::vector<git::Hunk> hunks;
  for (const auto& [index, p] : byHunk) {
    if (p.whole) {
      hunks.push_back(diff.Hunks[static_cast<size_t>(index)]);
      continue;
    }
    const std::vector<int64_t> lines(p.lines.begin(), p.lines.end());
    // The partial hunk is cut from the full diff, so line numbers refer to the diff as it was
    // read, whatever else was picked.
    hunks.push_back(TRY(git::PartialHunk(diff, index, lines, dir)));
  }
  return git::WritePatch(diff, hunks, dir);
}

// State is kept between calls, so a CRLF split over two pieces is still seen as one. Feeding "a\r"
// and then "\nb\n" sets crlf_ at the first newline and lf_ at the second. A CR without a newline
// after it counts as neither kind.
bool lineEndScan::Feed(std::string_view piece) {
  for (char c : piece) {
    if (c == '\n') {
      (prevCR_ ? crlf_ : lf_) = true;
      if (Mixed()) return true;
    }
    prevCR_ = c == '\r';
  }
  return Mixed();
}

base::Result<bool> worktreeMixed(const repoState& st, std::string_view path) {
  // Called for its error only: a path it refuses is not read.
  TRY(worktreePath(st, path));
  lineEndScan scan;
  // The callback returns false once both kinds of line end have been seen, as the answer can no
  // longer change.
  base::Err err = streamWorktreeFile(st.repo.Root, base::TrimSpace(path),
                                     [&](std::string_view piece) { return !scan.Feed(piece); });
  if (!err) return scan.Mixed();
  // Nothing to scan: the file is gone, or git keeps no lines of it (a link
  // is stored as its target text; special files are not stored at all).
  if (base::IsNotExist(err) || err == git::NotARegularFile) return false;
  return base::Fail(apperr::Wrap(apperr::codes::GitMixedEndings, kMixedOp, err));
}

base::Result<bool> indexMixed(const base::Context& ctx, repoState& st, std::string_view path) {
  const std::string rel(path);
  // ":0:" names the staged copy with the rest taken as a plain path (a bare
  // ":" would read a path starting with "/" or "<digit>:" as something else).
  auto blob = st.runner.Output(ctx, {"cat-file", "blob", ":0:" + rel});
  if (!blob) {
    // A staged deletion has no staged copy to scan.
    if (!ctx.Err() && !inIndex(ctx, st, rel)) return false;
    return base::Fail(classify(ctx, kMixedOp, blob.error()));
  }
  lineEndScan scan;
  return scan.Feed(*blob);
}

// Runs one git command per path, so a path that fails does not hold back the others. The outcome
// comes in with the skipped paths already filled in and goes back with successes and failures
// added.
model::BatchOutcome batchStagePerPath(const base::Context& ctx, repoState& st,
                                      const std::vector<std::string>& chosen, bool unstage,
                                      model::BatchOutcome outcome) {
  for (const std::string& path : chosen) {
    base::Err err =
        unstage ? git::UnstageFile(st.runner, ctx, path) : git::StageFile(st.runner, ctx, path);
    if (!err) {
      outcome.Succeeded.push_back(path);
      continue;
    }
    outcome.Failed.push_back(path);
    outcome.FailureReasons[path] = failureReason(err);
    // The classified error serves only to detect a lock; the reason above is taken from the raw
    // error, which still has git's output.
    if (apperr::Is(classify(ctx, kBatchOp, err), apperr::codes::GitLocked)) outcome.Locked = true;
  }
  return outcome;
}

// Prefers what git wrote to stderr, then its stdout, then the text of the error itself, taking the
// first that is not blank. No error gives an empty string.
std::string failureReason(const base::Err& err) {
  if (!err) return {};
  std::string text;
  if (auto ce = base::As<git::CommandError>(err)) {
    text = base::TrimSpace(ce->Stderr);
    if (text.empty()) text = base::TrimSpace(ce->Stdout);
  }
  if (text.empty()) text = base::TrimSpace(err.what());
  return cutText(text, kFailureReasonChars);
}

bool presentInWorktree(const repoState& st, const std::string& path) {
  auto full = confinePath(st.repo.Root, path);
  struct stat sb;
  // lstat does not follow links, so a link whose target is gone still counts as present. A path
  // that confinePath refuses counts as absent.
  return full && ::lstat(full->c_str(), &sb) == 0;
}

// Trims the paths, drops blank ones and keeps the first of each in the given order: {" b.txt",
// "a.txt", "b.txt"} gives {"b.txt", "a.txt"}.
std::vector<std::string> uniquePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> out;
  std::unordered_set<std::string_view> kept;
  for (const std::string& raw : paths) {
    std::string_view path = base::TrimSpace(raw);
    if (path.empty() || kept.contains(path)) continue;
    kept.insert(path);  // views into paths, which outlives the set
    out.emplace_back(path);
  }
  return out;
}

// ---- Operations of Git ------------------------------------------------------

base::Result<git::Diff> Git::stagingDiff(const base::Context& ctx, repoState& st,
                                         const std::string& path, bool staged) {
  git::DiffOptions opts;
  opts.Staged = staged;
  // The context width decides which neighbouring changes share a hunk, and so what a hunk index
  // means. Without a configuration store the defaults apply.
  opts.Context = (cfg_ ? cfg_->Snapshot() : config::Default()).Git.DiffContext;
  opts.Path = path;
  git::Diff diff = TRY(git::DiffFile(st.runner, ctx, opts));
  // Git shows no diff for a file it does not track: take it as all added.
  if (!staged && diff.Empty() && git::IsUntracked(st.runner, ctx, path)) {
    // If this diff cannot be built, the empty one is kept and a hunk index then has nothing to
    // match.
    if (auto untracked = git::UntrackedDiff(st.repo.Root, path)) diff = std::move(*untracked);
  }
  return diff;
}

base::Result<git::Diff> Git::planDiff(const base::Context& ctx, repoState& st,
                                      const std::string& path, bool staged) {
  // Same diff as Stage uses, but with the error already classified, so that StagePlan can pass it
  // on with TRY.
  auto diff = stagingDiff(ctx, st, path, staged);
  if (!diff) return base::Fail(classify(ctx, "git.diff", diff.error()));
  return diff;
}

// Handles one request in one of three forms: a whole file when Hunk is negative, a whole hunk when
// Lines is empty, or chosen lines of a hunk. The last two are cut from a fresh diff and applied to
// the index as a patch.
base::Err Git::Stage(const base::Context& ctx, const model::StageRequest& req) {
  auto st = TRY(state(req.RepoID));
  // Held to the end, so that the checks, the diff and the patch see the same index as far as other
  // holders of this lock are concerned.
  std::lock_guard lock(st->write);
  // Checked trimmed, used as given.
  const std::string& path = req.Path;
  if (base::TrimSpace(path).empty()) return invalid(kStageOp, "missing path");
  // Unstaging skips this check, so a file with markers in it can still be taken out of the index.
  if (!req.Unstage) TRY(refuseMarkers(*st, path));

  // A whole file needs no patch, so the checks for mixed line ends and for a stale diff are not
  // made and Expected is not looked at.
  if (req.Hunk < 0) {
    if (!req.Lines.empty()) return invalid(kStageOp, "line staging requires a hunk");
    base::Err err = req.Unstage ? git::UnstageFile(st->runner, ctx, path)
                                : git::StageFile(st->runner, ctx, path);
    return classify(ctx, kStageOp, err);
  }

  TRY(refuseMixed(ctx, *st, path, req.Unstage, kStageOp));
  TRY(refuseStale(ctx, *this, *st, path, req.Unstage, req.Expected));
  // The unstage flag doubles as the staged flag: unstaging cuts from the diff between HEAD and the
  // index, staging from the one between the index and the work tree.
  auto diff = stagingDiff(ctx, *st, path, req.Unstage);
  if (!diff) return classify(ctx, "git.stage.diff", diff.error());

  const git::PatchDirection dir = stagingDirection(req.Unstage);
  auto patch = req.Lines.empty() ? git::HunkPatch(*diff, req.Hunk, dir)
                                 : git::LinePatch(*diff, req.Hunk, req.Lines, dir);
  if (!patch) {
    const char* op = req.Lines.empty() ? "git.stage.hunk" : "git.stage.lines";
    // The diff was read without error, so a patch that cannot be cut is reported as a bad hunk or
    // line choice in the request.
    return apperr::Wrap(apperr::codes::Validation, op, patch.error());
  }
  return classify(ctx, "git.apply", git::ApplyCached(st->runner, ctx, *patch, req.Unstage));
}

// Applies several picks from one file as a single patch. The hunk indexes all refer to the same
// diff; applying the picks one at a time would renumber the hunks left after the first. Here the
// path is used trimmed.
base::Err Git::StagePlan(const base::Context& ctx, std::string_view id, std::string_view rawPath,
                         const std::vector<model::DiffOp>& ops, bool unstage,
                         std::string_view expected) {
  auto st = TRY(state(id));
  const std::string path(base::TrimSpace(rawPath));
  if (path.empty() || ops.empty()) return invalid(kPlanOp, "missing path or operations");
  std::lock_guard lock(st->write);
  if (!unstage) TRY(refuseMarkers(*st, path));
  TRY(refuseMixed(ctx, *st, path, unstage, kPlanOp));
  // Must precede the diff below, because the indexes in ops only fit the diff that was on screen.
  TRY(refuseStale(ctx, *this, *st, path, unstage, expected));

  git::Diff diff = TRY(planDiff(ctx, *st, path, unstage));
  auto patch = planPatch(ops, diff, stagingDirection(unstage));
  if (!patch) return apperr::Wrap(apperr::codes::Validation, kPlanOp, patch.error());
  return classify(ctx, "git.apply", git::ApplyCached(st->runner, ctx, *patch, unstage));
}

// Sorts the paths into chosen and skipped by git's status, tries one command for all chosen ones,
// and falls back to one command per path where that can help. The error is set only when the batch
// as a whole could not run; trouble with single paths is told in the outcome.
std::pair<model::BatchOutcome, base::Err> Git::BatchStage(const base::Context& ctx,
                                                          std::string_view id,
                                                          const std::vector<std::string>& paths,
                                                          bool unstage) {
  auto found = state(id);
  if (!found) return {model::BatchOutcome{}, found.error()};
  repoState& st = **found;
  model::BatchOutcome out;
  out.RepoID = std::string(id);
  out.Action = unstage ? model::batch_action::Unstage : model::batch_action::Stage;

  std::lock_guard lock(st.write);
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return {std::move(out), classify(ctx, "git.batch.status", status.error())};
  // Keys and pointers refer into status->Files, which must stay unchanged while this map is in
  // use.
  std::unordered_map<std::string_view, const git::FileStatus*> listed;
  for (const git::FileStatus& f : status->Files) listed.emplace(f.Path, &f);

  std::vector<std::string> chosen;
  std::vector<std::string> args;  // chosen paths, plus the sources of staged renames
  for (const std::string& path : uniquePaths(paths)) {
    auto skip = [&](const std::string& code) {
      out.Skipped.push_back(path);
      out.SkipReasons[path] = code;
    };
    auto choose = [&](const std::string& renamedFrom) {
      chosen.push_back(path);
      args.push_back(path);
      // A staged rename is a removal and an addition. When a.txt was renamed to b.txt, unstaging
      // b.txt alone would leave the removal of a.txt staged, so args gets both while chosen, which
      // is what gets reported, holds only b.txt.
      if (!renamedFrom.empty() && renamedFrom != path) args.push_back(renamedFrom);
    };
    auto it = listed.find(path);
    if (it == listed.end()) {
      // Git lists no change for this path: either the file is there and has nothing to do, or it
      // does not exist.
      skip(presentInWorktree(st, path) ? model::skip_reason::Nothing : model::skip_reason::Missing);
      continue;
    }
    const git::FileStatus& f = *it->second;
    // Tested first, so a conflicted path is left alone in both directions.
    if (f.Conflict) {
      skip(model::skip_reason::Conflict);
    } else if (unstage) {
      if (f.Untracked) {
        skip(model::skip_reason::Untracked);
      } else if (f.IndexChanged()) {
        choose(f.OrigPath);
      } else {
        skip(model::skip_reason::UnstageState);
      }
    } else if (f.Untracked) {
      choose({});
    } else if (!f.WorktreeChanged()) {
      skip(model::skip_reason::Nothing);
    } else if (auto markers = worktreeHasConflictMarkers(st, path); markers && *markers) {
      skip(model::skip_reason::Markers);
    } else {
      choose({});
    }
  }
  // With nothing chosen no command is run; the skip reasons are the whole answer.
  if (chosen.empty()) return {std::move(out), nullptr};

  size_t bytes = 0;
  // One byte more per path for its separator: "a.txt" and "dir/b.txt" count as 6 + 10 = 16. A list
  // above the limit is not sent as one command.
  for (const std::string& a : args) bytes += a.size() + 1;
  if (bytes > kBatchPathBytes) {
    return {batchStagePerPath(ctx, st, chosen, unstage, std::move(out)), nullptr};
  }

  base::Err err;
  if (!unstage) {
    err = git::StageFiles(st.runner, ctx, args);
  } else if (status->Unborn) {
    // Before the first commit there is no HEAD to restore entries from, so unstaging means
    // removing them from the index.
    err = git::RemoveCached(st.runner, ctx, args);
  } else {
    err = git::UnstageFiles(st.runner, ctx, args);
  }
  if (!err) {
    out.Succeeded = std::move(chosen);
    return {std::move(out), nullptr};
  }
  // After a cancellation, retries would fail the same way, so the batch ends with an error and the
  // chosen paths are listed neither as done nor as failed.
  if (ctx.Err()) return {std::move(out), classify(ctx, kBatchOp, err)};
  if (apperr::Is(classify(ctx, kBatchOp, err), apperr::codes::GitLocked)) {
    // Every path would meet the same lock: no retry one by one.
    out.Locked = true;
    const std::string reason = failureReason(err);
    // The reasons are filled in before the next line moves chosen away.
    for (const std::string& path : chosen) out.FailureReasons[path] = reason;
    out.Failed = std::move(chosen);
    return {std::move(out), nullptr};
  }
  // Other failures may come from a single path, so each is tried alone: those that work succeed
  // and the rest get their own reason.
  return {batchStagePerPath(ctx, st, chosen, unstage, std::move(out)), nullptr};
}

}  // namespace larkspire::service

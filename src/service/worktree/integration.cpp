// Bringing commits from one line of history into another: merge, the merge
// preview, rebase (recorded in the rewrite journal), cherry-pick and revert.
// Every changing operation holds the write lock for its git work and reports
// a stop in conflicts as git_conflict, leaving the operation in progress.

#include "git/integration.h"

#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/merge_preview.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/worktree/rewrite_record.h"
#include "service/worktree/working_tree.h"

namespace larkspire::service {
namespace {

using apperr::codes::Validation;

// These names go into errors as the operation that failed, and callers can see them: the tests
// compare them letter for letter. A preview has its own name, so a refused preview is told apart
// from a refused merge.
constexpr const char* kMergeOp = "git.merge";
constexpr const char* kPreviewOp = "git.merge.preview";
constexpr const char* kRebaseOp = "git.rebase";
constexpr const char* kCherryPickOp = "git.cherry-pick";
constexpr const char* kRevertOp = "git.revert";

// Shared by several operations, so that the same kind of bad argument reads the same whichever
// call refused it.
constexpr const char* kInvalidBranch = "invalid branch";
constexpr const char* kInvalidCommit = "invalid commit";
constexpr const char* kMissingCommit = "missing commit";

std::string trimmed(std::string_view s) {
  return std::string(base::TrimSpace(s));
}

// One commit argument, trimmed: required, and never something git would read
// as an option.
base::Result<std::string> commitArg(std::string_view op, std::string_view commit) {
  // Trimming comes before the option check, so " -n" is judged as "-n" and its leading space
  // cannot hide the dash.
  std::string c = trimmed(commit);
  if (c.empty()) return base::Fail(Invalid(op, kMissingCommit));
  if (OptionLike(c)) return base::Fail(Invalid(op, kInvalidCommit));
  return c;
}

// A list of commits, each trimmed, in the caller's order; the first blank or
// option-like one fails the whole list.
base::Result<std::vector<std::string>> commitList(std::string_view op,
                                                  const std::vector<std::string>& commits) {
  // An empty list has its own message, while a blank entry inside a list is reported below as an
  // invalid commit, not as a missing one.
  if (commits.empty()) return base::Fail(Invalid(op, "missing commits"));
  std::vector<std::string> out;
  out.reserve(commits.size());
  for (const std::string& commit : commits) {
    std::string c = trimmed(commit);
    // Returning here drops the entries already accepted. The callers build the list before they
    // run git, so {one, " ", two} picks nothing at all, not even the first commit.
    if (c.empty() || OptionLike(c)) return base::Fail(Invalid(op, kInvalidCommit));
    out.push_back(std::move(c));
  }
  return out;
}

// The branch HEAD names; empty on a detached HEAD or when git fails.
std::string currentBranch(const base::Context& ctx, const git::Runner& runner) {
  // With -q git exits non-zero without a message when HEAD is detached, so that ordinary state
  // ends as an empty string just as a real failure does. The output ends in a newline, which
  // trimmed removes.
  auto out = runner.Output(ctx, {"symbolic-ref", "--short", "-q", "HEAD"});
  return out ? trimmed(*out) : std::string();
}

// The two failures of the preview that have codes of their own; everything
// else is classified.
base::Err mergePreviewFailure(const base::Context& ctx, const base::Err& err) {
  // Both cases wrap err instead of replacing it, so a caller can still find the original cause
  // with base::Is.
  if (base::Is(err, git::MergeTreeUnsupported)) {
    return apperr::Wrap(apperr::codes::GitMergeTree, kPreviewOp, err);
  }
  if (base::Is(err, git::UnrelatedHistories)) {
    return apperr::Wrap(apperr::codes::GitUnrelated, kPreviewOp, err);
  }
  return classify(ctx, kPreviewOp, err);
}

// Takes its arguments by value and moves their strings and lists into the model, so the caller
// hands over a result it no longer needs.
model::MergePreview toModelPreview(std::string target, std::string source,
                                   git::MergePreviewResult r) {
  model::MergePreview p;
  p.Target = std::move(target);
  p.Source = std::move(source);
  p.Base = std::move(r.Base);
  p.Ahead = r.Ahead;
  p.Behind = r.Behind;
  // Has to be read before the next line moves the conflict list away; after the move the list
  // could look empty and a conflicting merge would count as clean.
  p.Clean = r.Conflicts.empty();
  p.Conflicts = std::move(r.Conflicts);
  p.TreeOID = std::move(r.TreeOID);
  return p;
}

}  // namespace

// Arguments are checked before the write lock is taken, so a refused call neither waits for a
// running operation nor starts git. The other changing operations here keep the same order.
base::Err WorkingTree::Merge(const base::Context& ctx, std::string_view id,
                             std::string_view revision) {
  auto st = TRY(state(id));
  // A blank revision would reach git as an empty argument.
  if (const std::string_view rev = base::TrimSpace(revision); rev.empty() || OptionLike(rev)) {
    return Invalid(kMergeOp, "invalid revision");
  }
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kMergeOp, git::Merge(st->runner, ctx, revision));
}

// Unlike Merge, this passes on the caller's choice of a forced merge commit or a squash, and logs
// each merge that succeeds.
base::Err WorkingTree::MergeInto(const base::Context& ctx, std::string_view id,
                                 std::string_view branch, const model::MergeOptions& opts) {
  const bool noFF = opts.NoFF;
  const bool squash = opts.Squash;
  auto st = TRY(state(id));
  const std::string name = trimmed(branch);
  if (name.empty() || OptionLike(name)) return Invalid(kMergeOp, kInvalidBranch);
  std::lock_guard lock(st->write);
  // A conflict or other failure returns from here, so the log line below is written only for a
  // merge that went through. It records the flags as asked for, even when both are set.
  TRY(classifyWithStatus(ctx, *st, kMergeOp,
                         git::MergeInto(st->runner, ctx, name, {.NoFF = noFF, .Squash = squash})));
  logger_.Info("merge completed", "branch", name, "noFF", noFF, "squash", squash);
  return nullptr;
}

// Takes no write lock, unlike the operations that change the repository. The checks run from the
// repository to the branch name to the checked-out branch, and the first that fails decides the
// error code.
base::Result<model::MergePreview> WorkingTree::PreviewMerge(const base::Context& ctx,
                                                            std::string_view id,
                                                            std::string_view branch) {
  auto st = TRY(state(id));
  // Both repository checks come before the branch is looked at, so a plain directory or a bare
  // repository gets its own code whatever branch was given.
  if (!st->hasGit()) {
    return base::Fail(
        apperr::New(apperr::codes::GitNotRepo, kPreviewOp, "repository has no git metadata"));
  }
  if (st->repo.Bare) {
    return base::Fail(apperr::New(apperr::codes::GitBare, kPreviewOp,
                                  "cannot preview a merge in a bare repository"));
  }
  const std::string source = trimmed(branch);
  if (source.empty() || OptionLike(source)) {
    return base::Fail(Invalid(kPreviewOp, kInvalidBranch));
  }
  const git::Runner& runner = st->runner;
  // Catches names that are neither blank nor option-like but that git does not allow, such as
  // "a..b". It runs after the option check because source is passed to git as an argument of its
  // own.
  if (base::Err bad = runner.RunOK(ctx, {"check-ref-format", "--branch", source})) {
    return base::Fail(apperr::Wrap(Validation, kPreviewOp, bad));
  }
  std::string target = currentBranch(ctx, runner);
  // On a detached HEAD the branch held in the repository's state stands in. A repository opened on
  // main and detached later still previews into main; one opened already detached has no such
  // branch and is refused.
  if (target.empty()) target = trimmed(st->repo.Branch);
  if (target.empty()) {
    return base::Fail(Invalid(kPreviewOp, "preview requires a checked-out branch"));
  }
  // Compares the trimmed names, so " main " is refused on main as well.
  if (target == source) return base::Fail(Invalid(kPreviewOp, "cannot merge a branch into itself"));

  auto preview = git::MergePreview(runner, ctx, target, source);
  if (!preview) return base::Fail(mergePreviewFailure(ctx, preview.error()));
  return toModelPreview(std::move(target), source, std::move(*preview));
}

// Records the rewrite as a range before and a range after, which is why commits are looked up on
// both sides of the git call. The lock is held until the record is made, so no other operation
// that takes it can move HEAD in between.
base::Err WorkingTree::Rebase(const base::Context& ctx, std::string_view id,
                              std::string_view upstream) {
  auto st = TRY(state(id));
  const std::string onto = trimmed(upstream);
  if (onto.empty()) return Invalid(kRebaseOp, "missing upstream");
  if (OptionLike(onto)) return Invalid(kRebaseOp, "invalid upstream");
  std::lock_guard lock(st->write);
  // The old tip and base must be read before git runs, since the rebase moves HEAD. For a topic
  // forked from main at F, oldBase is F and oldTip is the topic's last commit.
  const std::string oldTip = rewriteRev(ctx, st.get(), "HEAD");
  const std::string oldBase = rewriteMergeBase(ctx, st.get(), oldTip, onto);
  // An empty base alone does not mean that the histories share nothing, so a second check has to
  // confirm it before the rewrite counts as starting from the root.
  const bool fromRoot = oldBase.empty() && rewriteUnrelated(ctx, st.get(), oldTip, onto);
  // A rebase that stops in conflicts returns here, so an unfinished rewrite never reaches the
  // journal from this method.
  TRY(classifyWithStatus(ctx, *st, kRebaseOp, git::Rebase(st->runner, ctx, onto)));
  // HEAD now sits on top of onto, so their merge base is the commit the replayed ones start from:
  // in the example above, main's tip instead of F.
  const std::string newBase = rewriteMergeBase(ctx, st.get(), "HEAD", onto);
  recordRewriteAfter(ctx, st.get(), "rebase", oldBase, oldTip, newBase, fromRoot);
  return nullptr;
}

base::Err WorkingTree::CherryPick(const base::Context& ctx, std::string_view id,
                                  std::string_view commit) {
  auto st = TRY(state(id));
  const std::string c = TRY(commitArg(kCherryPickOp, commit));
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kCherryPickOp, git::CherryPick(st->runner, ctx, c));
}

base::Err WorkingTree::CherryPickMany(const base::Context& ctx, std::string_view id,
                                      const std::vector<std::string>& commits) {
  auto st = TRY(state(id));
  // The order of the list is kept up to git: {three, two} is picked in that order even if two is
  // the older commit.
  const auto list = TRY(commitList(kCherryPickOp, commits));
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kCherryPickOp, git::CherryPickMany(st->runner, ctx, list));
}

base::Err WorkingTree::Revert(const base::Context& ctx, std::string_view id,
                              std::string_view commit) {
  auto st = TRY(state(id));
  const std::string c = TRY(commitArg(kRevertOp, commit));
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kRevertOp, git::Revert(st->runner, ctx, c));
}

base::Err WorkingTree::RevertMany(const base::Context& ctx, std::string_view id,
                                  const std::vector<std::string>& commits) {
  auto st = TRY(state(id));
  const auto list = TRY(commitList(kRevertOp, commits));
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kRevertOp, git::RevertMany(st->runner, ctx, list));
}

base::Err WorkingTree::RevertMerge(const base::Context& ctx, std::string_view id,
                                   std::string_view commit, int64_t parent) {
  auto st = TRY(state(id));
  const std::string c = TRY(commitArg(kRevertOp, commit));
  // Parents count from 1, the branch that was merged into. Only the lower bound is checked here;
  // whether the commit has that many parents is not.
  if (parent < 1) return Invalid(kRevertOp, "invalid mainline parent");
  std::lock_guard lock(st->write);
  return classifyWithStatus(ctx, *st, kRevertOp, git::RevertMerge(st->runner, ctx, c, parent));
}

}  // namespace larkspire::service

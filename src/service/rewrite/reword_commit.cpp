// Reword and squash of commits below HEAD, driven through an interactive
// rebase that stops before its first step: the todo is edited, the rebase
// continued, and the rewrite journalled once it finished. Each step locks on
// its own; the reads in between take no lock.

#include <mutex>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/interactive_rebase.h"
#include "git/operation.h"
#include "git/rebase_todo.h"
#include "git/sequencer.h"
#include "model/rewrite.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/rewrite/rewriting.h"
#include "service/worktree/rewrite_record.h"

namespace larkspire::service {
namespace {

constexpr const char* kRewordOp = "git.commit.reword";
constexpr const char* kSquashOp = "git.commit.squash";
constexpr const char* kContinueOp = "git.operation.continue";

// The commands of todo entries that name a commit as their second field:
// the words the todo edits know (labels, resets and execs name none).
bool pickLike(std::string_view cmd) {
  return git::NormalizeTodoCommand(cmd).has_value();
}

// The full name of the commit revision names, or a validation error.
base::Result<std::string> resolveCommit(const base::Context& ctx, repoState& st, const char* op,
                                        std::string_view revision) {
  auto out = st.runner.Output(
      ctx, {"rev-parse", "--verify", "--end-of-options", std::string(revision) + "^{commit}"});
  if (!out) {
    if (ctx.Err()) return base::Fail(classify(ctx, op, out.error()));
    return base::Fail(Invalid(op, "unknown commit"));
  }
  return std::string(base::TrimSpace(*out));
}

// The first parent of commit; empty for a root commit.
std::string parentOf(const base::Context& ctx, repoState& st, const std::string& commit) {
  auto out = st.runner.Output(ctx, {"rev-parse", "--verify", "--quiet", commit + "^"});
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

bool isAncestorOfHead(const base::Context& ctx, repoState& st, const std::string& commit) {
  return !st.runner.RunOK(ctx, {"merge-base", "--is-ancestor", commit, "HEAD"});
}

// A rebase replays the commits below HEAD as a line: merge commits on the
// way would be flattened, so such a history is not rewritten.
base::Err refuseMerges(const base::Context& ctx, repoState& st, const char* op,
                       const std::string& base) {
  std::vector<std::string> args = {"rev-list", "--merges", "--count"};
  args.push_back(base.empty() ? std::string("HEAD") : base + "..HEAD");
  auto out = st.runner.Output(ctx, args);
  if (!out) return classify(ctx, op, out.error());
  if (base::TrimSpace(*out) != "0") return Invalid(op, "cannot rewrite history with merge commits");
  return nullptr;
}

// Whether the index holds unmerged paths: a stop the user resolves.
bool hasConflicts(const base::Context& ctx, repoState& st) {
  auto out = st.runner.Output(ctx, {"diff", "--name-only", "--diff-filter=U"});
  return !out || !base::TrimSpace(*out).empty();
}

}  // namespace

void Rewriting::abortRebase(const base::Context& /*ctx*/, repoState& st) {
  // The branch must go back even when the caller was cancelled meanwhile.
  std::lock_guard lock(st.write);
  (void)st.runner.RunOK(base::Context::Background(), {"rebase", "--abort"});
}

base::Err Rewriting::continueRebase(const base::Context& ctx, repoState& st) {
  std::lock_guard lock(st.write);
  return classify(ctx, kContinueOp, git::ContinueOperation(st.runner, ctx));
}

int64_t Rewriting::todoIndexOf(const base::Context& ctx, repoState& st,
                               std::string_view commit) const {
  auto entries = git::RebaseTodoEntries(st.runner, ctx);
  if (!entries) return -1;
  for (size_t i = 0; i < entries->size(); ++i) {
    std::vector<std::string> fields = base::Fields((*entries)[i]);
    if (fields.size() >= 2 && pickLike(fields[0]) && commit.starts_with(fields[1])) {
      return static_cast<int64_t>(i);
    }
  }
  return -1;
}

void Rewriting::recordRewrite(const base::Context& ctx, const repoState& st, std::string_view kind,
                              std::string_view first, std::string_view oldBase,
                              std::string_view oldTip) {
  // Only a rewrite of the root commit has no old base; a parent that could
  // not be read records nothing.
  const bool fromRoot = oldBase.empty() && rewriteIsRoot(ctx, &st, first);
  recordRewriteAfter(db_.get(), logger_, ctx, &st, kind, oldBase, oldTip, "", fromRoot);
}

base::Result<std::string> Rewriting::RewordCommit(const base::Context& ctx, std::string_view id,
                                                  std::string_view commit,
                                                  std::string_view message) {
  const std::string_view rev = base::TrimSpace(commit);
  const std::string_view text = base::TrimSpace(message);
  if (rev.empty() || OptionLike(rev)) return base::Fail(Invalid(kRewordOp, "invalid commit"));
  if (text.empty()) return base::Fail(Invalid(kRewordOp, "missing message"));
  auto st = TRY(state(id));
  if (!git::ReadOperation(st->runner, ctx).Empty()) {
    return base::Fail(
        apperr::New(apperr::codes::Conflict, kRewordOp, "finish the operation in progress first"));
  }
  const std::string target = TRY(resolveCommit(ctx, *st, kRewordOp, rev));
  const std::string oldTip = rewriteRev(ctx, st.get(), "HEAD");
  const std::string oldBase = parentOf(ctx, *st, target);
  auto head = st->runner.Output(ctx, {"rev-parse", "--verify", "HEAD"});
  if (!head) return base::Fail(classifyWithStatus(ctx, *st, kRewordOp, head.error()));

  if (base::TrimSpace(*head) == target) {
    std::lock_guard lock(st->write);
    if (base::Err err = git::AmendMessage(st->runner, ctx, text)) {
      return base::Fail(classifyWithStatus(ctx, *st, kRewordOp, err));
    }
    recordRewrite(ctx, *st, model::rewrite_kind::Reword, target, oldBase, oldTip);
    return target;
  }
  if (!isAncestorOfHead(ctx, *st, target)) {
    return base::Fail(Invalid(kRewordOp, "commit is not an ancestor of HEAD"));
  }
  TRY(refuseMerges(ctx, *st, kRewordOp, oldBase));

  TRY(StartInteractiveRebase(ctx, id, oldBase, oldBase.empty()));
  const int64_t index = todoIndexOf(ctx, *st, target);
  if (index < 0) {
    abortRebase(ctx, *st);
    return base::Fail(Invalid(kRewordOp, "commit is not in the rebase plan"));
  }
  if (base::Err err = SetRebaseTodo(ctx, id, index, "edit")) {
    abortRebase(ctx, *st);
    return base::Fail(std::move(err));
  }
  // From here a failure leaves the rebase paused: a conflict is the user's
  // to resolve, and the pending message waits for the stop.
  TRY(continueRebase(ctx, *st));

  const git::Operation op = git::ReadOperation(st->runner, ctx);
  if (op.Kind != "rebase" || rewriteRev(ctx, st.get(), op.Stopped + "^{commit}") != target) {
    return base::Fail(
        apperr::New(apperr::codes::Conflict, kRewordOp, "rebase stopped before the target commit"));
  }
  if (auto reworded = rewordStop(ctx, id, text, false); !reworded) {
    // A commit Git cannot make (a signing key that is missing, a hook that
    // refuses) leaves nothing for the user to resolve: the branch goes back.
    if (!hasConflicts(ctx, *st)) abortRebase(ctx, *st);
    return base::Fail(reworded.error());
  }
  recordRewrite(ctx, *st, model::rewrite_kind::Reword, target, oldBase, oldTip);
  return target;
}

base::Result<std::string> Rewriting::SquashCommits(const base::Context& ctx, std::string_view id,
                                                   const std::vector<std::string>& commits) {
  auto st = TRY(state(id));
  std::vector<std::string> listed;
  for (const std::string& c : commits) {
    const std::string_view rev = base::TrimSpace(c);
    if (rev.empty() || OptionLike(rev)) {
      return base::Fail(Invalid(kSquashOp, "invalid commit"));
    }
    if (std::find(listed.begin(), listed.end(), rev) == listed.end()) listed.emplace_back(rev);
  }
  if (listed.size() < 2) return base::Fail(Invalid(kSquashOp, "need at least two commits"));
  if (!git::ReadOperation(st->runner, ctx).Empty()) {
    return base::Fail(
        apperr::New(apperr::codes::Conflict, kSquashOp, "finish the operation in progress first"));
  }
  std::vector<std::string> full;
  for (const std::string& rev : listed)
    full.push_back(TRY(resolveCommit(ctx, *st, kSquashOp, rev)));
  for (size_t i = 1; i < full.size(); ++i) {
    if (parentOf(ctx, *st, full[i]) != full[i - 1]) {
      return base::Fail(Invalid(kSquashOp, "commits are not contiguous"));
    }
  }
  if (!isAncestorOfHead(ctx, *st, full.back())) {
    return base::Fail(Invalid(kSquashOp, "commit is not an ancestor of HEAD"));
  }
  const std::string oldTip = rewriteRev(ctx, st.get(), "HEAD");
  const std::string oldBase = parentOf(ctx, *st, full.front());
  TRY(refuseMerges(ctx, *st, kSquashOp, oldBase));

  TRY(StartInteractiveRebase(ctx, id, oldBase, oldBase.empty()));
  std::vector<int64_t> indexes;
  for (const std::string& c : full) {
    const int64_t index = todoIndexOf(ctx, *st, c);
    if (index < 0) {
      abortRebase(ctx, *st);
      return base::Fail(Invalid(kSquashOp, "commit is not in the rebase plan"));
    }
    indexes.push_back(index);
  }
  for (size_t i = 1; i < indexes.size(); ++i) {
    if (base::Err err = SetRebaseTodo(ctx, id, indexes[i], "fixup")) {
      abortRebase(ctx, *st);
      return base::Fail(std::move(err));
    }
  }
  // A conflict while the plan runs leaves the rebase paused for the user.
  TRY(continueRebase(ctx, *st));
  if (!git::ReadOperation(st->runner, ctx).Empty()) {
    return base::Fail(
        apperr::New(apperr::codes::Conflict, kSquashOp, "rebase stopped before finishing"));
  }
  recordRewrite(ctx, *st, model::rewrite_kind::Squash, full.front(), oldBase, oldTip);
  return full.back();
}

}  // namespace larkspire::service

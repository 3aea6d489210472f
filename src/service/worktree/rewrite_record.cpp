#include "service/worktree/rewrite_record.h"

#include <unordered_set>

#include "base/file.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/operation.h"
#include "model/rewrite.h"
#include "service/core/repo_state.h"
#include "store/db.h"

namespace larkspire::service {
namespace {

// The trimmed output of a read-only command; empty when it fails.
std::string outputOrEmpty(const base::Context& ctx, const repoState& st,
                          const std::vector<std::string>& args) {
  auto out = st.runner.Output(ctx, args);
  return out ? std::string(base::TrimSpace(*out)) : std::string();
}

}  // namespace

std::string rewriteRev(const base::Context& ctx, const repoState* st, std::string_view revision) {
  const std::string_view rev = base::TrimSpace(revision);
  // A value that git would take as an option names no commit.
  if (!st || rev.empty() || git::RefuseOptionLike("revision", rev)) return {};
  return outputOrEmpty(ctx, *st, {"rev-parse", "--verify", std::string(rev)});
}

std::string rewriteMergeBase(const base::Context& ctx, const repoState* st, std::string_view a,
                             std::string_view b) {
  if (!st || a.empty() || b.empty()) return {};
  if (git::RefuseOptionLike("revision", a) || git::RefuseOptionLike("revision", b)) return {};
  return outputOrEmpty(ctx, *st, {"merge-base", std::string(a), std::string(b)});
}

bool rewriteUnrelated(const base::Context& ctx, const repoState* st, std::string_view a,
                      std::string_view b) {
  if (!st || a.empty() || b.empty()) return false;
  if (git::RefuseOptionLike("revision", a) || git::RefuseOptionLike("revision", b)) return false;
  // Exit status 1 without output is git's "no merge base"; an unknown
  // revision fails with another status.
  const git::Result r = st->runner.Run(ctx, {"merge-base", std::string(a), std::string(b)});
  return r.Err && r.ExitCode == 1 && base::TrimSpace(r.Stdout).empty();
}

bool rewriteIsRoot(const base::Context& ctx, const repoState* st, std::string_view revision) {
  const std::string commit = rewriteRev(ctx, st, revision);
  if (commit.empty()) return false;
  // "<commit> <parent>…": a root commit is the line alone.
  auto line = st->runner.Output(ctx, {"rev-list", "--parents", "-n", "1", commit});
  return line && !base::TrimSpace(*line).empty() &&
         base::TrimSpace(*line).find(' ') == std::string_view::npos;
}

void recordRewriteAfter(store::DB* db, const logging::SLogger& logger, const base::Context& ctx,
                        const repoState* st, std::string_view kind, std::string_view oldBase,
                        std::string_view oldTip, std::string_view newBase, bool fromRoot) {
  if (!db || !st || !st->hasGit() || oldTip.empty()) return;
  if (oldBase.empty() != fromRoot) return;
  // A rewrite that left HEAD where it was replaced nothing.
  const std::string newTip = rewriteRev(ctx, st, "HEAD");
  if (newTip.empty() || newTip == oldTip) return;

  model::Rewrite record;
  record.RepoID = st->workDir;
  record.Kind = std::string(kind);
  record.OldBase = std::string(oldBase);
  record.OldTip = std::string(oldTip);
  record.NewBase = std::string(newBase.empty() ? oldBase : newBase);
  record.NewTip = newTip;
  // CreatedAt stays zero: the store stamps the current time.
  auto saved = db->SaveRewrite(ctx, record);
  base::Err err = saved ? saved->PruneErr : saved.error();
  if (err) logger.Warn("rewrite record failed", "kind", record.Kind, "err", err);
  if (!saved) return;
  // The old tip is what the record brings back: nothing else may hold it.
  // The pin is made even when the caller was cancelled meanwhile.
  const base::Context& bg = base::Context::Background();
  if (base::Err pin =
          st->runner.RunOK(bg, {"update-ref", rewritePinRef(saved->Rewrite.ID), record.OldTip})) {
    logger.Warn("rewrite pin failed", "kind", record.Kind, "err", pin);
  }
  if (auto kept = db->ListRewrites(bg, st->workDir, 0)) unpinRewritesExcept(bg, *st, *kept);
}

RebaseStart readRebaseStart(const base::Context& ctx, const repoState& st) {
  auto folder =
      st.runner.Output(ctx, {"rev-parse", "--path-format=absolute", "--git-path", "rebase-merge"});
  if (!folder) return {};
  const std::string dir(base::TrimSpace(*folder));
  auto read = [&](const char* name) {
    auto text = base::ReadFile(dir + "/" + name);
    return text ? std::string(base::TrimSpace(*text)) : std::string();
  };
  return {read("orig-head"), read("onto")};
}

void recordFinishedRebase(store::DB* db, const logging::SLogger& logger, const base::Context& ctx,
                          const repoState& st, const RebaseStart& started) {
  if (started.oldTip.empty() || !git::ReadOperation(st.runner, ctx).Empty()) return;
  // Without a common commit (a rebase from the root) the bases stay empty.
  const std::string oldBase = rewriteMergeBase(ctx, &st, started.oldTip, started.onto);
  const bool fromRoot = oldBase.empty() && rewriteUnrelated(ctx, &st, started.oldTip, started.onto);
  recordRewriteAfter(db, logger, ctx, &st, model::rewrite_kind::Rebase, oldBase, started.oldTip,
                     rewriteMergeBase(ctx, &st, "HEAD", started.onto), fromRoot);
}

void unpinRewritesExcept(const base::Context& ctx, const repoState& st,
                         const std::vector<model::Rewrite>& kept) {
  auto refs = st.runner.Output(
      ctx, {"for-each-ref", "--format=%(refname)", std::string(kRewritePinPrefix)});
  if (!refs) return;
  std::unordered_set<std::string> keep;
  for (const model::Rewrite& r : kept) keep.insert(rewritePinRef(r.ID));
  for (const std::string& ref : base::Fields(*refs)) {
    if (!ref.empty() && !keep.contains(ref)) (void)st.runner.RunOK(ctx, {"update-ref", "-d", ref});
  }
}

}  // namespace larkspire::service

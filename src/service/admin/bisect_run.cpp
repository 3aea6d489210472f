// The automated bisect: checks of the command and the range, a bisect
// started over good..bad, Git running the user's command on every candidate,
// and the result read from Git's bisect log. Once started, the bisect is
// left in place however the run ends (found, only skipped, stopped by the
// command, cancelled, failed): the user inspects the first bad commit where
// it is and ends the bisect with the abort operation; a cancelled range
// stays resumable. Only a start that failed half-way is cleaned up.

#include "git/bisect_run.h"

#include <mutex>
#include <string>

#include "apperr/error.h"
#include "base/process.h"
#include "base/strings.h"
#include "git/blob.h"
#include "git/operation.h"
#include "service/admin/admin.h"
#include "service/core/classify.h"

namespace larkspire::service {
namespace {

constexpr const char* kBisectRunOp = "git.bisect.run";
constexpr size_t kMaxCommand = 4096;
// How long ending a half-started bisect may take once the caller's context
// has ended.
constexpr auto kResetTimeout = std::chrono::seconds(30);

base::Err fail(const apperr::Code& code, std::string msg) {
  return apperr::New(code, kBisectRunOp, std::move(msg));
}

// Ends the bisect in progress whatever became of the caller's context: with
// a context of its own, bounded so that a hung Git cannot keep the lock.
base::Err endBisect(const git::Runner& runner) {
  auto [own, cancel] = base::WithTimeout(base::Context::Background(), kResetTimeout);
  base::Err err = git::ResetBisect(runner, own);
  cancel();
  return err;
}

}  // namespace

model::BisectRunResult Admin::BisectRun(const base::Context& ctx, std::string_view id,
                                        std::string_view goodIn, std::string_view badIn,
                                        std::string_view commandIn,
                                        const BisectEventFunc& onEvent) {
  model::BisectRunResult result;
  auto run = bisectRun(ctx, id, goodIn, badIn, commandIn, onEvent, result);
  if (!run) result.Err = run.error();
  return result;
}

base::Result<void> Admin::bisectRun(const base::Context& ctx, std::string_view id,
                                    std::string_view goodIn, std::string_view badIn,
                                    std::string_view commandIn, const BisectEventFunc& onEvent,
                                    model::BisectRunResult& result) {
  using namespace apperr::codes;
  auto st = TRY(state(id));
  if (!st->hasGit()) return base::Fail(fail(GitNotRepo, "repository is not open"));
  if (st->repo.Bare) return base::Fail(fail(GitBare, "bisect run needs a working tree"));

  const std::string command(base::TrimSpace(commandIn));
  if (command.empty() || command.size() > kMaxCommand || command.find('\0') != std::string::npos) {
    return base::Fail(fail(GitBisectCommand, "command must be 1-4096 characters"));
  }
  if (auto sh = base::LookPath("sh"); !sh) {
    return base::Fail(apperr::Wrap(GitBisectShell, kBisectRunOp, sh.error()));
  }
  const std::string good(base::TrimSpace(goodIn));
  const std::string bad(base::TrimSpace(badIn));
  if (good.empty() || bad.empty() || good.starts_with('-') || bad.starts_with('-')) {
    return base::Fail(fail(GitBisectRev, "good and bad must be revisions"));
  }

  const git::Runner& runner = st->runner;
  std::lock_guard lock(st->write);
  if (auto op = git::ReadOperation(runner, ctx); !op.Empty()) {
    return base::Fail(fail(GitBisectBusy, "an operation is already in progress: " + op.Kind));
  }
  auto resolve = [&](const std::string& rev, const char* msg) -> base::Result<std::string> {
    auto name = git::ResolveCommit(runner, ctx, rev);
    if (name) return std::move(*name);
    if (ctx.Err()) return base::Fail(classify(ctx, kBisectRunOp, name.error()));
    return base::Fail(fail(GitBisectRev, msg));
  };
  const std::string goodID = TRY(resolve(good, "good revision is not a commit"));
  const std::string badID = TRY(resolve(bad, "bad revision is not a commit"));
  if (goodID == badID) return base::Fail(fail(GitBisectRange, "good and bad are the same commit"));
  auto ancestor = git::IsAncestor(runner, ctx, goodID, badID);
  if (!ancestor) return base::Fail(classify(ctx, kBisectRunOp, ancestor.error()));
  if (!*ancestor) return base::Fail(fail(GitBisectRange, "good is not an ancestor of bad"));

  if (auto err = git::StartBisectRange(runner, ctx, goodID, badID)) {
    // A start that failed half-way may still have left bisect state.
    if (git::ReadOperation(runner, base::Context::Background()).Kind == "bisect") {
      (void)endBisect(runner);
    }
    return base::Fail(classify(ctx, kBisectRunOp, err));
  }

  result.Good = goodID;
  result.Bad = badID;
  const git::BisectRunEnd end =
      git::BisectRun(runner, ctx, command, [&](std::string_view stream, std::string_view line) {
        if (onEvent) onEvent(model::BisectEvent{std::string(stream), std::string(line)});
      });
  const git::BisectRunOutcome& o = end.Outcome;
  result.FirstBad = o.FirstBad;
  result.Subject = o.Subject;
  result.Candidates = o.Candidates;
  result.Steps = o.Steps;
  result.Skipped = o.Skipped;
  result.ExitCode = o.ExitCode;
  result.CommandExitCode = o.CommandCode;

  if (end.Err) {
    if (ctx.Err() || base::Is(end.Err, base::Canceled) ||
        base::Is(end.Err, base::DeadlineExceeded)) {
      return base::Fail(apperr::Wrap(Cancelled, kBisectRunOp, end.Err));
    }
    return base::Fail(classify(ctx, kBisectRunOp, end.Err));
  }
  if (!result.FirstBad.empty()) {
    result.Status = model::bisect_run_status::Found;
  } else if (o.OnlySkipped) {
    result.Status = model::bisect_run_status::Skipped;
  } else {
    result.Status = model::bisect_run_status::Failed;
    logger_.Info("automated bisect aborted by command", "repo", st->workDir, "exit",
                 result.CommandExitCode, "steps", result.Steps);
  }
  return {};
}

}  // namespace larkspire::service

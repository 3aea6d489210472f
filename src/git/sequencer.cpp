#include "git/sequencer.h"

#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "git/args.h"
#include "git/operation.h"

namespace larkspire::git {
namespace {

enum class step { Continue, Skip, Abort };

// One command of the sequencer table.
struct plannedCommand {
  std::vector<std::string> args;
  bool noEditor = false;  // run with GIT_EDITOR=true as its last environment entry
};

// The command that does s for the operation kind, or nothing when s does not
// apply to it. Every continue runs without an editor, a merge's too: an
// editor set in the runner's environment would otherwise wait for a
// terminal that does not exist.
std::optional<plannedCommand> planFor(std::string_view kind, step s) {
  bool known = kind == "am" || kind == "merge" || kind == "rebase" || kind == "revert" ||
               kind == "cherry-pick";
  const std::string k(kind);
  switch (s) {
    case step::Continue:
      if (!known) return std::nullopt;
      return plannedCommand{{k, "--continue"}, true};
    case step::Skip:
      if (!known || kind == "merge") return std::nullopt;
      return plannedCommand{{k, "--skip"}, kind == "rebase"};
    case step::Abort:
      if (kind == "bisect") return plannedCommand{{"bisect", "reset"}, false};
      if (!known) return std::nullopt;
      return plannedCommand{{k, "--abort"}, false};
  }
  return std::nullopt;
}

base::Err runStep(const Runner& runner, const base::Context& ctx, step s, const char* refusal) {
  auto plan = planFor(ReadOperation(runner, ctx).Kind, s);
  if (!plan) return base::New(refusal);
  if (plan->noEditor) return runner.RunOKEnv(ctx, {"GIT_EDITOR=true"}, plan->args);
  return runner.RunOK(ctx, plan->args);
}

// The checks shared by both bisect marks.
base::Err checkBisectMark(const Runner& runner, const base::Context& ctx, std::string_view mark) {
  if (ReadOperation(runner, ctx).Kind != "bisect") return base::New("no bisect in progress");
  if (mark != "good" && mark != "bad" && mark != "skip") {
    return base::New("bisect mark must be good, bad, or skip");
  }
  return nullptr;
}

}  // namespace

base::Err ContinueOperation(const Runner& runner, const base::Context& ctx) {
  return runStep(runner, ctx, step::Continue, "no operation to continue");
}

base::Err SkipOperation(const Runner& runner, const base::Context& ctx) {
  return runStep(runner, ctx, step::Skip, "no operation to skip");
}

base::Err AbortOperation(const Runner& runner, const base::Context& ctx) {
  return runStep(runner, ctx, step::Abort, "no operation to abort");
}

// bisect accepts no "--end-of-options": the refusal is the only guard.
base::Err StartBisect(const Runner& runner, const base::Context& ctx,
                      std::string_view badRevision) {
  TRY(RefuseOptionLike("revision", badRevision));
  std::vector<std::string> args = {"bisect", "start"};
  if (!base::TrimSpace(badRevision).empty()) {
    // Without "--" git takes a revision it cannot resolve for a path to
    // bisect by, and starts.
    args.emplace_back(badRevision);
    args.emplace_back("--");
  }
  return runner.RunOK(ctx, args);
}

base::Err BisectMark(const Runner& runner, const base::Context& ctx, std::string_view mark) {
  TRY(checkBisectMark(runner, ctx, mark));
  return runner.RunOK(ctx, {"bisect", std::string(mark)});
}

base::Err BisectMarkRev(const Runner& runner, const base::Context& ctx, std::string_view revision,
                        std::string_view mark) {
  TRY(checkBisectMark(runner, ctx, mark));
  TRY(RefuseOptionLike("revision", revision));
  return runner.RunOK(ctx, {"bisect", std::string(mark), std::string(revision)});
}

}  // namespace larkspire::git

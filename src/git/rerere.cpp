/*
 * Wraps Git's rerere commands in typed calls: arguments go to the Runner, and the text or failure
 * that comes back becomes a result. Listings pass through rererePaths and ParseRererePaths, while
 * failures of the rerere commands pass through rerereCommandError, which marks those where Git
 * lacks the feature. The functions keep no state between calls, so each read runs Git again.
 */
#include "git/rerere.h"

#include <unordered_set>

#include "base/strings.h"
#include "git/status.h"

namespace larkspire::git {
namespace {

// "git rerere is not supported: <the command's failure>", recognised as
// ErrRerereUnsupported.
class unsupportedFailure final : public base::Failure {
 public:
  explicit unsupportedFailure(base::Err cause) : cause_(std::move(cause)) {}
  std::string what() const override { return ErrRerereUnsupported.what() + ": " + cause_.what(); }
  // Unwraps to the sentinel rather than to the cause, so the command's own failure survives only
  // as text in what().
  base::Err unwrap() const override { return ErrRerereUnsupported; }

 private:
  base::Err cause_;
};

// The local boolean key; unset (status 1, nothing on standard error) is false.
base::Result<bool> localBool(const Runner& runner, const base::Context& ctx, std::string_view key) {
  Result run = runner.Run(ctx, {"config", "--local", "--get", "--bool", std::string(key)});
  if (run.Err) {
    // Both conditions are needed: status 1 with a message, or another code such as -1 for a child
    // that never started, is returned as an error instead of passing for unset.
    if (run.ExitCode == 1 && base::TrimSpace(run.Stderr).empty()) return false;
    return base::Fail(run.Err);
  }
  return base::TrimSpace(run.Stdout) == "true";
}

base::Result<std::vector<std::string>> rererePaths(const Runner& runner, const base::Context& ctx,
                                                   std::string_view subcommand) {
  auto out = runner.Output(ctx, {"rerere", std::string(subcommand)});
  if (!out) return base::Fail(rerereCommandError(out.error()));
  return ParseRererePaths(*out);
}

}  // namespace

std::vector<std::string> ParseRererePaths(std::string_view out) {
  std::vector<std::string> paths;
  // Views into the caller's buffer, which stays put while out is narrowed; views into the strings
  // in paths could dangle when the vector grows.
  std::unordered_set<std::string_view> seen;
  while (!out.empty()) {
    const size_t nl = out.find('\n');
    const std::string_view line = out.substr(0, nl);
    out.remove_prefix(nl == std::string_view::npos ? out.size() : nl + 1);
    if (line.empty() || !seen.insert(line).second) continue;
    paths.emplace_back(line);
  }
  return paths;
}

base::Err rerereCommandError(const base::Err& err) {
  auto cmd = base::As<CommandError>(err);
  if (!cmd) return err;
  // The line feed keeps the end of one stream and the start of the other from joining into a
  // phrase that neither contains.
  const std::string text = base::ToLower(cmd->Stderr + "\n" + cmd->Stdout);
  if (text.find("is not a git command") == std::string::npos &&
      text.find("unknown subcommand") == std::string::npos) {
    return err;
  }
  return std::make_shared<const unsupportedFailure>(err);
}

base::Result<RerereConfig> ReadRerereConfig(const Runner& runner, const base::Context& ctx) {
  RerereConfig cfg;
  cfg.Enabled = TRY(localBool(runner, ctx, "rerere.enabled"));
  cfg.AutoUpdate = TRY(localBool(runner, ctx, "rerere.autoupdate"));
  return cfg;
}

base::Err SetRerereConfig(const Runner& runner, const base::Context& ctx, bool enabled,
                          bool autoUpdate) {
  TRY(runner.RunOK(ctx,
                   {"config", "--local", "--bool", "rerere.enabled", enabled ? "true" : "false"}));
  return runner.RunOK(
      ctx, {"config", "--local", "--bool", "rerere.autoupdate", autoUpdate ? "true" : "false"});
}

base::Result<RerereState> ReadRerereState(const Runner& runner, const base::Context& ctx) {
  const RerereConfig cfg = TRY(ReadRerereConfig(runner, ctx));
  std::vector<std::string> remaining = TRY(rererePaths(runner, ctx, "remaining"));
  std::vector<std::string> recorded = TRY(rererePaths(runner, ctx, "status"));
  const Status status = TRY(ReadStatus(runner, ctx));

  RerereState state{.Enabled = cfg.Enabled,
                    .AutoUpdate = cfg.AutoUpdate,
                    .Remaining = {},
                    .Recorded = std::move(recorded),
                    .HasConflict = false};
  std::vector<std::string> conflicted;
  for (const FileStatus& f : status.Files) {
    if (f.Conflict) conflicted.push_back(f.Path);
  }
  // Must be computed before the next step, which may move conflicted away.
  state.HasConflict = !conflicted.empty();
  // Without rerere, Git lists nothing as remaining; every conflicted path is.
  state.Remaining = cfg.Enabled ? std::move(remaining) : std::move(conflicted);
  return state;
}

base::Result<std::string> RerereDiff(const Runner& runner, const base::Context& ctx) {
  std::string out;
  base::Err err = runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        // out is below the cap on entry, since reaching it returns false and stops the stream, so
        // the subtraction cannot wrap. With 262,000 bytes held and a chunk of 500, 144 are
        // appended, the size becomes 262,144 and the stream stops.
        out.append(chunk.substr(0, kRerereDiffMax - out.size()));
        return out.size() < kRerereDiffMax;
      },
      [] {}, {"rerere", "diff"});
  if (err) return base::Fail(rerereCommandError(err));
  return out;
}

base::Err ApplyRerere(const Runner& runner, const base::Context& ctx) {
  return rerereCommandError(runner.RunOK(ctx, {"rerere"}));
}

base::Result<bool> ForgetRerere(const Runner& runner, const base::Context& ctx,
                                std::string_view path) {
  // Run is used because the answer is on the standard error of a successful command, which Output
  // would discard. The double dash keeps a path that starts with a dash from being read as an
  // option.
  Result run = runner.Run(ctx, {"rerere", "forget", "--", std::string(path)});
  if (run.Err) return base::Fail(rerereCommandError(run.Err));
  // Git reports on standard error, in English (the runner forces it).
  if (run.Stderr.find("no remembered resolution") != std::string::npos) return false;
  return run.Stderr.find("Forgot resolution") != std::string::npos;
}

}  // namespace larkspire::git

/*
 * Turns a Runner's settings and a caller's arguments into a child process, runs it and reports how
 * it ended. The path is the same for captured and streamed commands: command builds the argument
 * vector and environment, the process layer runs them, exitCodeOf reduces the outcome to one
 * number and record passes a masked copy to the hook. Captured runs go through run; streamed ones
 * and those begun with Start finish in ended. The two line splitters hold partial lines between
 * chunks, because a chunk may end anywhere.
 */
#include "git/runner.h"

#include <algorithm>
#include <span>
#include <unordered_map>

#include "base/process.h"
#include "base/strings.h"
#include "git/parse_util.h"
#include "git/pinned_config.h"
#include "git/redact.h"

namespace larkspire::git {
namespace {

constexpr size_t kMaxStreamLine = 1 << 20;

template <size_t N>
bool contains(const std::string_view (&table)[N], std::string_view key) {
  return std::find(std::begin(table), std::end(table), key) != std::end(table);
}

bool isForcedKey(std::string_view key) {
  return std::any_of(std::begin(kForcedEnv), std::end(kForcedEnv),
                     [&](std::string_view forced) { return envKey(forced) == key; });
}

// Reports every line of standard error that ends in CR or LF to the progress
// callback, while keeping the whole stream.
class progressWriter {
 public:
  // Both arguments are kept as references and must outlive the writer.
  progressWriter(const std::function<void(const std::string&)>& progress, std::string& buffer)
      : progress_(progress), buffer_(buffer) {}

  void Write(std::string_view chunk) {
    // Held while progress_ runs too, so the callback must not lead back into Write on the same
    // writer.
    std::lock_guard lock(mu_);
    buffer_.append(chunk);
    pending_.append(chunk);
    size_t start = 0;
    for (;;) {
      size_t sep = pending_.find_first_of("\r\n", start);
      if (sep == std::string::npos) break;
      std::string line(base::TrimSpace(std::string_view(pending_).substr(start, sep - start)));
      start = sep + 1;
      // CR followed by LF yields an empty second piece, which is skipped here. For
      // "10%\r20%\r\n30" the callback gets "10%" and "20%", and "30" waits in pending_ for its
      // line end.
      if (!line.empty()) progress_(line);
    }
    pending_.erase(0, start);
  }

 private:
  std::mutex mu_;
  const std::function<void(const std::string&)>& progress_;
  std::string& buffer_;
  std::string pending_;
};

// Splits a byte stream into lines: at most kMaxStreamLine bytes of each are
// kept (the rest up to its LF is dropped), trailing CR and LF removed.
class streamLineReader {
 public:
  explicit streamLineReader(const std::function<bool(std::string_view)>& onLine)
      : onLine_(onLine) {}

  // False once the callback asked to stop.
  bool Feed(std::string_view chunk) {
    while (!chunk.empty()) {
      size_t lf = chunk.find('\n');
      std::string_view piece = chunk.substr(0, lf);
      // The shortcut is valid only when nothing is carried over from an earlier chunk: with
      // pending_ filled or dropping_ set, this piece is the continuation of a line already begun.
      if (pending_.empty() && !dropping_ && lf != std::string_view::npos &&
          piece.size() <= kMaxStreamLine) {
        // A line whole in the chunk goes out as it is, without a copy.
        chunk.remove_prefix(lf + 1);
        if (!onLine_(trimLineEnd(piece))) return false;
        continue;
      }
      if (!dropping_) {
        // pending_ never exceeds the limit, so this cannot wrap. With 1,048,570 bytes pending and
        // a piece of 10, room is 6: six bytes are kept and dropping_ discards the rest, across
        // later chunks if need be, until the LF.
        size_t room = kMaxStreamLine - pending_.size();
        pending_.append(piece.substr(0, room));
        dropping_ = piece.size() > room;
      }
      if (lf == std::string_view::npos) return true;
      chunk.remove_prefix(lf + 1);
      dropping_ = false;
      if (!emit()) return false;
    }
    return true;
  }

  // Delivers a last line that had no LF. The callback's answer no longer matters, as there is
  // nothing left to stop.
  void Finish() {
    if (!pending_.empty()) emit();
  }

 private:
  static std::string_view trimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
  }

  bool emit() {
    // The callback gets a view into pending_, which is cleared right after, so it must copy
    // whatever it wants to keep.
    bool more = onLine_(trimLineEnd(pending_));
    pending_.clear();
    return more;
  }

  const std::function<bool(std::string_view)>& onLine_;
  std::string pending_;
  bool dropping_ = false;
};

// Zero means success and nothing else: an error without a nonzero exit status becomes -1, so
// callers may test the code alone.
int64_t exitCodeOf(const base::ProcessResult& r) {
  if (!r.Error) return 0;
  return r.Exited && r.ExitStatus != 0 ? r.ExitStatus : -1;
}

}  // namespace

std::string CommandError::what() const {
  std::string detail(base::TrimSpace(Stderr));
  if (detail.empty()) detail = base::TrimSpace(Stdout);
  detail = detail.empty() ? Err.what() : RedactText(detail);
  return "git " + base::Join(RedactArgs(Args), " ") + ": " + detail;
}

bool PinnedConfig(std::string_view key, std::string_view value) {
  const std::string lowered = base::ToLower(key);
  auto pins = [&](std::span<const std::string_view> options) {
    // The tables alternate "-c" with "key=value", so the settings sit at the odd indexes. Keys
    // match in any letter case but values exactly: "Color.UI" with "false" is pinned, with "False"
    // it is not.
    for (size_t i = 1; i < options.size(); i += 2) {
      const std::string_view pin = options[i];
      const size_t eq = pin.find('=');
      if (base::ToLower(pin.substr(0, eq)) == lowered && pin.substr(eq + 1) == value) return true;
    }
    return false;
  };
  return pins(kConfigPrefix) || pins(kNoFsmonitor);
}

std::vector<std::string> Runner::argv(const std::vector<std::string>& args) const {
  std::vector<std::string> out;
  // The 4 covers the optional single entries: Git folder, work tree, literal pathspecs and the
  // locks switch.
  out.reserve(args.size() + std::size(kConfigPrefix) + std::size(kNoFsmonitor) + 4);
  if (!GitDir.empty()) out.push_back("--git-dir=" + GitDir);
  if (!WorkTree.empty()) out.push_back("--work-tree=" + WorkTree);
  if (LiteralPathspecs) out.push_back("--literal-pathspecs");
  out.insert(out.end(), std::begin(kConfigPrefix), std::end(kConfigPrefix));
  if (!BuiltinFsmonitor) out.insert(out.end(), std::begin(kNoFsmonitor), std::end(kNoFsmonitor));
  if (!OptionalLocks) out.emplace_back(kNoOptionalLocks);
  // The caller's arguments come last because Git accepts its global options only before the
  // subcommand.
  out.insert(out.end(), args.begin(), args.end());
  return out;
}

std::vector<std::string> Runner::env(const std::vector<std::string>& inherited) const {
  std::vector<std::string> all;
  all.reserve(inherited.size() + std::size(kForcedEnv) + Env.size());
  for (const auto& entry : inherited) {
    auto key = envKey(entry);
    // The filter covers inherited entries only, so a caller can still set a dropped or forced
    // variable on purpose through Env.
    if (contains(kDroppedEnv, key) || isForcedKey(key)) continue;
    all.push_back(entry);
  }
  all.insert(all.end(), std::begin(kForcedEnv), std::end(kForcedEnv));
  all.insert(all.end(), Env.begin(), Env.end());

  // A key given more than once reaches the child once, at the place and with
  // the value of its last entry. Entries without "=" mean nothing to exec.
  std::unordered_map<std::string_view, size_t> last;
  // Later indexes overwrite earlier ones: A=1, B=2, A=3 leaves A at index 2, and the child gets
  // B=2, A=3. The keys are views, so all must not change from here on.
  for (size_t i = 0; i < all.size(); ++i) last[envKey(all[i])] = i;
  std::vector<std::string> out;
  out.reserve(last.size());
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].find('=') == std::string::npos) continue;
    if (last[envKey(all[i])] == i) out.push_back(all[i]);
  }
  return out;
}

base::ProcessSpec Runner::command(const std::vector<std::string>& args) const {
  base::ProcessSpec spec;
  spec.Path = Path;
  spec.Args = argv(args);
  spec.Args.insert(spec.Args.begin(), Path);
  spec.Env = env(base::Environ());
  spec.Dir = Dir;
  return spec;
}

Runner Runner::Literal() const {
  Runner copy = *this;
  copy.LiteralPathspecs = true;
  return copy;
}

void Runner::record(const base::Context& ctx, const std::vector<std::string>& args,
                    int64_t exitCode, std::string_view stderrText,
                    std::chrono::nanoseconds duration) const {
  if (!Record || ctx.Done()) return;
  // Masking comes before the cap, so a cut cannot break up a credential before RedactText has seen
  // it.
  Record(CommandRecord{RedactArgs(args), exitCode, CapOutput(RedactText(stderrText)), duration,
                       base::Time::Now()});
}

Result Runner::run(const base::Context& ctx, std::optional<std::string_view> input,
                   const std::vector<std::string>& args) const {
  base::ProcessSpec spec = command(args);
  spec.Stdin = input;
  std::string stderrText;
  std::optional<progressWriter> progress;
  if (Progress) {
    progress.emplace(Progress, stderrText);
    spec.OnStderr = [&](std::string_view chunk) { progress->Write(chunk); };
  }

  auto pr = base::RunProcess(ctx, spec);
  if (!Progress) stderrText = std::move(pr.Stderr);

  Result result{std::move(pr.Stdout), std::move(stderrText), exitCodeOf(pr), nullptr};
  record(ctx, args, result.ExitCode, result.Stderr, pr.Duration);
  if (!pr.Error) return result;

  base::Err cause = pr.Error;
  // The context's error takes the place of the process error, so a caller can tell cancellation
  // from a failure of Git itself.
  if (auto ctxErr = ctx.Err()) cause = ctxErr;
  // The error holds capped standard output, while the result beside it keeps the whole text.
  result.Err = std::make_shared<const CommandError>(args, result.ExitCode, CapOutput(result.Stdout),
                                                    result.Stderr, cause);
  return result;
}

Result Runner::Run(const base::Context& ctx, const std::vector<std::string>& args) const {
  return run(ctx, std::nullopt, args);
}

Result Runner::RunStdin(const base::Context& ctx, std::string_view input,
                        const std::vector<std::string>& args) const {
  return run(ctx, input, args);
}

base::Result<std::string> Runner::Output(const base::Context& ctx,
                                         const std::vector<std::string>& args) const {
  auto r = run(ctx, std::nullopt, args);
  if (r.Err) return base::Fail(r.Err);
  return std::move(r.Stdout);
}

base::Err Runner::RunOK(const base::Context& ctx, const std::vector<std::string>& args) const {
  return run(ctx, std::nullopt, args).Err;
}

base::Err Runner::RunOKEnv(const base::Context& ctx, const std::vector<std::string>& extra,
                           const std::vector<std::string>& args) const {
  Runner copy = *this;
  // Appended at the end because env lets the last entry for a key win, over the runner's own Env
  // as well.
  copy.Env.insert(copy.Env.end(), extra.begin(), extra.end());
  return copy.RunOK(ctx, args);
}

base::Err Runner::StreamStdout(const base::Context& ctx,
                               const std::function<bool(std::string_view)>& onLine,
                               const std::vector<std::string>& args) const {
  streamLineReader lines(onLine);
  return StreamChunks(
      ctx, [&](std::string_view chunk) { return lines.Feed(chunk); }, [&] { lines.Finish(); },
      args);
}

base::Err Runner::StreamChunks(const base::Context& ctx,
                               const std::function<bool(std::string_view)>& onChunk,
                               const std::function<void()>& onEnd,
                               const std::vector<std::string>& args) const {
  base::ProcessSpec spec = command(args);
  bool stopped = false;
  spec.OnStdout = [&](std::string_view chunk) {
    // Remembered so that ended does not take the child's end after a requested stop for a failure.
    stopped = !onChunk(chunk);
    return !stopped;
  };

  auto pr = base::RunProcess(ctx, spec);
  if (!pr.Started) return pr.Error;
  // Also runs when the command failed or was cancelled after starting, so StreamStdout may deliver
  // a partial last line before the error is returned.
  if (!stopped) onEnd();
  return ended(ctx, args, pr, stopped);
}

base::Result<std::unique_ptr<base::OutputReader>> Runner::Start(
    const std::vector<std::string>& args) const {
  return base::OutputReader::Start(command(args));
}

base::Err Runner::Finished(const base::Context& ctx, const std::vector<std::string>& args,
                           base::OutputReader& reader) const {
  return ended(ctx, args, reader.Finish(ctx), false);
}

base::Err Runner::ended(const base::Context& ctx, const std::vector<std::string>& args,
                        const base::ProcessResult& pr, bool stopped) const {
  int64_t exitCode = exitCodeOf(pr);
  record(ctx, args, exitCode, pr.Stderr, pr.Duration);
  // Checked before the exit code, so an ended context is reported even after a requested stop or a
  // zero status. It is returned bare, whereas run wraps it in a CommandError.
  if (auto ctxErr = ctx.Err()) return ctxErr;
  if (stopped || exitCode == 0) return nullptr;
  // Standard output is left empty because it has already gone to the callback or the reader.
  return std::make_shared<const CommandError>(args, exitCode, std::string(), pr.Stderr, pr.Error);
}

}  // namespace larkspire::git

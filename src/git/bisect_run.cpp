#include "git/bisect_run.h"

#include <fcntl.h>
#include <re2/re2.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <set>

#include "base/file.h"
#include "base/process.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/operation.h"
#include "git/parse_util.h"
#include "git/redact.h"

namespace larkspire::git {
namespace {

// A line longer than this keeps only its start before it is cut for the
// caller, so one endless line cannot grow without bound.
constexpr size_t kLineReadMax = 1 << 20;
// The bisect log is a few lines per step; anything beyond this is not one.
constexpr size_t kBisectLogMax = 8 << 20;

// The line Git writes to its bisect log, whole, when only skipped commits
// are left. Other comment lines end with a commit's subject, which anyone
// who can make a commit writes, so only a whole line counts.
constexpr std::string_view kOnlySkippedLog = "# only skipped commits left to test";

// Splits one stream's chunks into lines (line feed and one carriage return
// removed) and hands each to emit; the last line may lack its line feed.
class lineSplitter {
 public:
  using Emit = std::function<void(std::string_view)>;
  explicit lineSplitter(Emit emit) : emit_(std::move(emit)) {}

  void feed(std::string_view chunk) {
    while (!chunk.empty()) {
      const size_t nl = chunk.find('\n');
      const std::string_view piece = chunk.substr(0, nl);
      open_ = true;
      if (pending_.size() < kLineReadMax) {
        pending_.append(piece.substr(0, kLineReadMax - pending_.size()));
      }
      if (nl == std::string_view::npos) return;
      flush();
      chunk.remove_prefix(nl + 1);
    }
  }
  void finish() {
    if (open_) flush();
  }

 private:
  void flush() {
    std::string_view line = pending_;
    if (line.ends_with('\r')) line.remove_suffix(1);
    emit_(line);
    pending_.clear();
    open_ = false;
  }

  Emit emit_;
  std::string pending_;
  bool open_ = false;
};

// A name sh can unset and export.
bool shellName(std::string_view key) {
  if (key.empty() || (key[0] >= '0' && key[0] <= '9')) return false;
  return std::ranges::all_of(key, [](char c) {
    return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace

std::optional<int64_t> commandStopCode(std::string_view capture) {
  // Git says "bisect run failed: exit code N from '<command>' ..." after the
  // command has ended, so its line is the last one of that form; a line the
  // command printed comes before it. Older Git put the code on a line of its
  // own, starting with "exit code".
  static const RE2 kStop("(?i)^(?:error: )?(?:bisect run failed:\\s*)?exit code (-?\\d+) from");
  while (!capture.empty()) {
    if (capture.ends_with('\n')) capture.remove_suffix(1);
    const size_t nl = capture.rfind('\n');
    const std::string_view line = nl == std::string_view::npos ? capture : capture.substr(nl + 1);
    std::string code;
    if (RE2::PartialMatch(line, kStop, &code)) return parseInt64(code);
    capture = nl == std::string_view::npos ? std::string_view() : capture.substr(0, nl);
  }
  return std::nullopt;
}

std::vector<std::string> bisectCommandArgs(const Runner& runner, std::string_view command,
                                           const std::vector<std::string>& inherited) {
  // What Git puts in the command's environment beyond the user's: the
  // repository it was pointed at, the pinned configuration and every entry
  // the runner forces or adds.
  std::set<std::string, std::less<>> keys = {"GIT_DIR", "GIT_WORK_TREE", "GIT_CONFIG_PARAMETERS"};
  for (std::string_view entry : kForcedEnv) keys.emplace(envKey(entry));
  for (const std::string& entry : runner.Env) keys.emplace(envKey(entry));

  // The user's values, as the runner inherits them: a variable that would
  // point Git at another repository reaches neither Git nor the command.
  std::map<std::string, std::string, std::less<>> user;
  for (const std::string& entry : inherited) {
    const std::string_view key = envKey(entry);
    if (key.size() == entry.size() || !keys.contains(key)) continue;
    if (std::ranges::find(kDroppedEnv, key) != std::end(kDroppedEnv)) continue;
    user.insert_or_assign(std::string(key), entry.substr(key.size() + 1));
  }

  // The values travel as arguments, so no text of theirs is ever read as
  // shell code; the command runs last with "sh -c", as it always did.
  std::vector<std::string> args = {"sh", "-c", "", "sh"};
  std::string unset, exports;
  for (const std::string& key : keys) {
    if (!shellName(key)) continue;
    if (auto it = user.find(key); it != user.end()) {
      args.push_back(it->second);
      exports += " " + key + "=\"${" + std::to_string(args.size() - 4) + "}\"";
    } else {
      unset += " " + key;
    }
  }
  args.emplace_back(command);
  std::string& script = args[2];
  if (!unset.empty()) script += "unset" + unset + "; ";
  if (!exports.empty()) script += "export" + exports + "; ";
  script += "exec sh -c \"${" + std::to_string(args.size() - 4) + "}\"";
  return args;
}

base::Err StartBisectRange(const Runner& runner, const base::Context& ctx, std::string_view good,
                           std::string_view bad) {
  // bisect accepts no "--end-of-options": the refusal is the guard, and "--"
  // keeps either name from being taken for a path.
  TRY(RefuseOptionLike("revision", good));
  TRY(RefuseOptionLike("revision", bad));
  return runner.RunOK(ctx, {"bisect", "start", std::string(bad), std::string(good), "--"});
}

BisectRunEnd BisectRun(const Runner& runner, const base::Context& ctx, std::string_view command,
                       const BisectLineFunc& onLine) {
  BisectRunEnd end;
  const std::string gitDir = AbsoluteGitDir(runner, ctx);

  base::ProcessSpec spec;
  spec.Path = runner.Path;
  std::vector<std::string> args = {"bisect", "run"};
  std::ranges::move(bisectCommandArgs(runner, command, base::Environ()), std::back_inserter(args));
  spec.Args = runner.argv(args);
  spec.Args.insert(spec.Args.begin(), runner.Path);
  spec.Env = runner.env(base::Environ());
  spec.Dir = runner.Dir;

  // Both streams are read by one poll loop on this thread, so the capture
  // and the caller's callback see one line at a time without a lock.
  std::string capture;
  auto step = [&](std::string_view stream, std::string_view raw) {
    const std::string line = cutBisectLine(raw, kBisectLineBytes);
    capture.append(line).push_back('\n');
    if (capture.size() > 2 * kBisectCaptureBytes) {
      capture.erase(0, capture.size() - kBisectCaptureBytes);
    }
    if (onLine) onLine(stream, line);
  };
  lineSplitter out([&](std::string_view line) { step("stdout", line); });
  lineSplitter err([&](std::string_view line) { step("stderr", line); });
  spec.OnStdout = [&](std::string_view chunk) {
    out.feed(chunk);
    return true;
  };
  spec.OnStderr = [&](std::string_view chunk) { err.feed(chunk); };

  const base::ProcessResult pr = base::RunProcess(ctx, spec);
  out.finish();
  err.finish();
  if (!pr.Started) {
    end.Err = pr.Error ? pr.Error : base::New("bisect run did not start");
    return end;
  }
  if (capture.size() > kBisectCaptureBytes) {
    capture.erase(0, capture.size() - kBisectCaptureBytes);
  }

  BisectRunOutcome& o = end.Outcome;
  o.ExitCode = !pr.Error ? 0 : (pr.Exited ? pr.ExitStatus : -1);
  // The outcome comes from Git's own words only: its bisect log, and the
  // line it prints last when the command's status stops the run. The
  // command's output shares the streams, so text it prints must not count.
  if (const std::string log = readBisectLog(gitDir); !log.empty()) fillBisectOutcome(o, log);
  if (o.ExitCode != 0 && !o.OnlySkipped && o.FirstBad.empty()) {
    if (auto code = commandStopCode(capture)) {
      o.CommandStop = true;
      o.CommandCode = *code;
    }
  }

  if (auto ctxErr = ctx.Err()) {
    end.Err = ctxErr;
  } else if (!pr.Error || !o.FirstBad.empty() || o.OnlySkipped || o.CommandStop) {
    end.Err = nullptr;
  } else {
    end.Err =
        std::make_shared<const CommandError>(std::vector<std::string>{"bisect", "run"}, o.ExitCode,
                                             std::string(), CapOutput(capture), pr.Error);
  }
  return end;
}

base::Err ResetBisect(const Runner& runner, const base::Context& ctx) {
  return runner.RunOK(ctx, {"bisect", "reset"});
}

std::string readBisectLog(std::string_view gitDir) {
  if (gitDir.empty()) return {};
  auto fd = base::OpenRegular(std::string(gitDir) + "/BISECT_LOG", O_NOFOLLOW);
  if (!fd) return {};
  auto text = base::ReadUpTo(fd->get(), kBisectLogMax, "BISECT_LOG");
  return text ? std::move(*text) : std::string();
}

void fillBisectOutcome(BisectRunOutcome& outcome, std::string_view log) {
  while (!log.empty()) {
    const size_t nl = log.find('\n');
    const std::string_view line = base::TrimSpace(log.substr(0, nl));
    log = nl == std::string_view::npos ? std::string_view() : log.substr(nl + 1);
    if (line.starts_with("git bisect good ") || line.starts_with("git bisect bad ") ||
        line.starts_with("git bisect skip ")) {
      ++outcome.Steps;
      if (line.starts_with("git bisect skip ")) ++outcome.Skipped;
    } else if (line.starts_with("# first bad commit: [")) {
      auto [hash, rest] = bisectBracket(line);
      if (!hash.empty()) {
        outcome.FirstBad = std::move(hash);
        outcome.Subject = std::move(rest);
      }
    } else if (line.starts_with("# possible first bad commit: [")) {
      auto [hash, rest] = bisectBracket(line);
      if (!hash.empty()) outcome.Candidates.push_back(std::move(hash));
    }
    if (line == kOnlySkippedLog) outcome.OnlySkipped = true;
  }
}

std::pair<std::string, std::string> bisectBracket(std::string_view line) {
  const size_t open = line.find('[');
  if (open == std::string_view::npos) return {};
  const size_t close = line.find(']');
  if (close == std::string_view::npos || close <= open + 1) return {};
  return {std::string(base::TrimSpace(line.substr(open + 1, close - open - 1))),
          std::string(base::TrimSpace(line.substr(close + 1)))};
}

std::string cutBisectLine(std::string_view line, size_t max) {
  if (line.size() <= max) return std::string(line);
  size_t cut = max;
  // Back to the first byte of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
  return std::string(line.substr(0, cut)) + "…";
}

}  // namespace larkspire::git

#pragma once

// The automated bisect: a bisect started over a range of two commits, Git
// running the user's command on every candidate, and what Git's bisect log
// says afterwards.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// How an automated bisect ended.
struct BisectRunOutcome {
  std::string FirstBad;                 // the first bad commit; empty when none was found
  std::string Subject;                  // its subject line
  std::vector<std::string> Candidates;  // possible first bad commits (skips left it open)
  int64_t Steps = 0;                    // good, bad and skip marks in the log
  int64_t Skipped = 0;                  // skip marks
  int64_t ExitCode = 0;                 // of "bisect run"; -1 for a signal or no status
  bool OnlySkipped = false;             // only skipped commits were left to test
  bool CommandStop = false;             // Git stopped the run for the command's status
  int64_t CommandCode = 0;              // that status

  friend bool operator==(const BisectRunOutcome&, const BisectRunOutcome&) = default;
};

// Receives one output line of the run with its stream ("stdout" or "stderr").
using BisectLineFunc = std::function<void(std::string_view stream, std::string_view line)>;

// Output lines are cut to this many bytes (at a character boundary, "…"
// appended); the analysis keeps the last kBisectCaptureBytes of the output.
inline constexpr size_t kBisectLineBytes = 16'384;
inline constexpr size_t kBisectCaptureBytes = 65'536;

// Starts a bisect with bad and good commits (object names; no paths).
base::Err StartBisectRange(const Runner& runner, const base::Context& ctx, std::string_view good,
                           std::string_view bad);

// Runs command with "sh -c" (the command is one argument, never pieced
// together with anything else) in the user's environment, as a terminal's
// "git bisect run" would (see bisectCommandArgs), over the bisect in
// progress, handing every output line to onLine (may be empty) on the calling thread. Ending ctx
// kills Git and the command with their whole process group. The command is
// not put in the runner's record. A run that ends with a first bad commit,
// only skipped commits or Git stopping for the command's status is no
// error; a cancelled run ends with the context's error; any other failure
// with a CommandError. The outcome is filled in every case.
struct BisectRunEnd {
  BisectRunOutcome Outcome;
  base::Err Err;
};
BisectRunEnd BisectRun(const Runner& runner, const base::Context& ctx, std::string_view command,
                       const BisectLineFunc& onLine);

// The arguments "bisect run" is given for command: "sh -c" with a short
// script that gives the command back the environment inherited holds (our
// own, normally), then runs it with "sh -c". Git hands the command its own
// environment: the repository the runner points it at, the configuration the
// runner pins and the entries it forces (the C locale among them). Those go
// again, or take back the user's value; the variables the runner drops
// (kDroppedEnv) stay dropped.
std::vector<std::string> bisectCommandArgs(const Runner& runner, std::string_view command,
                                           const std::vector<std::string>& inherited);

// Ends the bisect in progress and returns to where it started.
base::Err ResetBisect(const Runner& runner, const base::Context& ctx);

// The text of BISECT_LOG in the absolute Git folder gitDir; empty when gitDir
// is empty or the file cannot be read.
std::string readBisectLog(std::string_view gitDir);

// Adds what a bisect log says to outcome: marks, the first bad commit, the
// possible first bad commits and whether only skipped commits were left.
// Each is read from a line by how it begins, or from a whole line: a commit
// subject, which ends many of Git's comment lines, never decides anything.
void fillBisectOutcome(BisectRunOutcome& outcome, std::string_view log);

// The trimmed text between the first "[" and the first "]" of line, and the
// trimmed rest after it; both empty when the brackets do not enclose at
// least one character.
std::pair<std::string, std::string> bisectBracket(std::string_view line);

// The command's exit status that made Git stop the run, from the last line
// of capture in which Git says so; none when no line says it.
std::optional<int64_t> commandStopCode(std::string_view capture);

// line cut back to at most max bytes at a UTF-8 character boundary, with "…"
// appended when it was longer.
std::string cutBisectLine(std::string_view line, size_t max);

}  // namespace larkspire::git

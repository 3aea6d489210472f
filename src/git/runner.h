#pragma once

// Runs the git program for one repository: a fixed argument prefix and
// environment, a process group that cancellation kills, output captured whole,
// and a record of every finished command with credentials masked.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/output_reader.h"
#include "base/process.h"
#include "base/time.h"

namespace larkspire::git {

// What the record hook receives after each finished command.
struct CommandRecord {
  std::vector<std::string> Args;  // without the prefix, credentials masked
  int64_t ExitCode = 0;
  std::string Stderr;  // masked and capped
  std::chrono::nanoseconds Duration{};
  base::Time At;
};

// What one run produced. Err is null on success; on failure it is a
// CommandError and the output fields still hold everything Git wrote.
struct Result {
  std::string Stdout;
  std::string Stderr;
  int64_t ExitCode = 0;
  base::Err Err;
};

// The failure of one git command.
class CommandError final : public base::Failure {
 public:
  CommandError(std::vector<std::string> args, int64_t exitCode, std::string stdoutCapped,
               std::string stderrWhole, base::Err cause)
      : Args(std::move(args)),
        ExitCode(exitCode),
        Stdout(std::move(stdoutCapped)),
        Stderr(std::move(stderrWhole)),
        Err(std::move(cause)) {}

  // "git <args>: <detail>", with credentials in URLs masked.
  std::string what() const override;
  base::Err unwrap() const override { return Err; }

  const std::vector<std::string> Args;  // the caller's arguments, unmasked
  const int64_t ExitCode;               // exit status, or -1 (signal, never started, no status)
  const std::string Stdout;             // capped
  const std::string Stderr;             // whole; mask it before logging (RedactText)
  const base::Err Err;                  // the process failure, or the context's error
};

// Per-repository cache shared by every copy of a runner.
struct runnerCache {
  std::mutex mu;
  std::string gitDir;  // absolute Git folder, once known
};

// Runs git for one repository. A plain record, copied freely; copies share the
// cache.
struct Runner {
  std::string Path;              // the git executable
  std::string Dir;               // working folder of the child
  std::string GitDir;            // passed as --git-dir= when set
  std::string WorkTree;          // passed as --work-tree= when set
  std::vector<std::string> Env;  // "KEY=value", applied after everything else
  // Receives the progress lines of standard error.
  std::function<void(const std::string&)> Progress;
  // Receives a record of every finished command, on the calling thread.
  std::function<void(const CommandRecord&)> Record;
  // Makes git take path arguments literally (no wildcards, no magic).
  bool LiteralPathspecs = false;
  // Lets the repository's core.fsmonitor take effect; set only when it asks
  // for Git's built-in monitor, never for a command.
  bool BuiltinFsmonitor = false;
  // Lets git take the optional locks it takes by default, so that a status
  // read writes the file facts it refreshed back into the index when the
  // index lock is free at its end. Set only for that read, never for a
  // command.
  bool OptionalLocks = false;
  std::shared_ptr<runnerCache> cache = std::make_shared<runnerCache>();

  Result Run(const base::Context& ctx, const std::vector<std::string>& args) const;
  Result RunStdin(const base::Context& ctx, std::string_view input,
                  const std::vector<std::string>& args) const;
  base::Result<std::string> Output(const base::Context& ctx,
                                   const std::vector<std::string>& args) const;
  base::Err RunOK(const base::Context& ctx, const std::vector<std::string>& args) const;
  base::Err RunOKEnv(const base::Context& ctx, const std::vector<std::string>& env,
                     const std::vector<std::string>& args) const;
  // Hands standard output to onLine one line at a time (at most 1 MiB each,
  // trailing CR and LF removed); onLine returns false to stop early, which is
  // not an error.
  base::Err StreamStdout(const base::Context& ctx,
                         const std::function<bool(std::string_view)>& onLine,
                         const std::vector<std::string>& args) const;
  // Hands standard output to onChunk as it arrives, lines whole whatever
  // their length; onChunk returns false to stop early, which is not an error.
  // onEnd runs once when the output ended without such a stop.
  base::Err StreamChunks(const base::Context& ctx,
                         const std::function<bool(std::string_view)>& onChunk,
                         const std::function<void()>& onEnd,
                         const std::vector<std::string>& args) const;

  // Starts a command whose standard output is read as the caller asks; the
  // caller hands its end to Finished.
  base::Result<std::unique_ptr<base::OutputReader>> Start(
      const std::vector<std::string>& args) const;
  // The end of a command Start began, once its output ended: recorded, and
  // its failure returned as StreamChunks returns it.
  base::Err Finished(const base::Context& ctx, const std::vector<std::string>& args,
                     base::OutputReader& reader) const;

  // A copy whose path arguments are taken literally; pattern searches keep
  // the plain runner.
  Runner Literal() const;

  // The child's argument vector after argument zero: prefix, then args.
  std::vector<std::string> argv(const std::vector<std::string>& args) const;
  // The child's environment built from inherited (normally our own).
  std::vector<std::string> env(const std::vector<std::string>& inherited) const;

 private:
  base::ProcessSpec command(const std::vector<std::string>& args) const;
  Result run(const base::Context& ctx, std::optional<std::string_view> input,
             const std::vector<std::string>& args) const;
  base::Err ended(const base::Context& ctx, const std::vector<std::string>& args,
                  const base::ProcessResult& pr, bool stopped) const;
  void record(const base::Context& ctx, const std::vector<std::string>& args, int64_t exitCode,
              std::string_view stderrText, std::chrono::nanoseconds duration) const;
};

// Inherited variables that never reach git: they would point it at another
// repository, index or object store.
inline constexpr std::string_view kDroppedEnv[] = {
    "GIT_DIR",        "GIT_WORK_TREE",           "GIT_COMMON_DIR",
    "GIT_INDEX_FILE", "GIT_OBJECT_DIRECTORY",    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_PREFIX",     "GIT_CEILING_DIRECTORIES", "GIT_SEQUENCE_EDITOR",
};

// Entries every child gets: no credential prompt, no pager, untranslated
// messages, and an editor that returns at once (an inherited GIT_EDITOR would
// beat core.editor and hang waiting for a terminal).
inline constexpr std::string_view kForcedEnv[] = {
    "GIT_TERMINAL_PROMPT=0", "GIT_PAGER=cat", "LC_ALL=C", "LANG=C", "GIT_EDITOR=true",
};

// Configuration pinned on every command so user settings cannot change the
// output our parsers read or the patches we build: prefixes, quoting,
// colour (color.ui does not switch off a per-command "always"), the names a
// decoration shows, the context of diffs that pass no --unified of their own,
// blank context lines written as empty lines and the pattern syntax of
// history searches. A work-tree diff writes no refreshed file times into the
// index (it would take the index lock whatever kNoOptionalLocks says). Diffs name paths from the
// work-tree root even if a command ever runs in a subfolder.
inline constexpr std::string_view kConfigPrefix[] = {
    "-c", "core.quotepath=false",
    "-c", "color.ui=false",
    "-c", "advice.detachedHead=false",
    "-c", "core.editor=true",
    "-c", "core.longpaths=true",
    "-c", "diff.noprefix=false",
    "-c", "diff.mnemonicPrefix=false",
    "-c", "log.showSignature=false",
    "-c", "diff.submodule=short",
    "-c", "diff.relative=false",
    "-c", "color.diff=false",
    "-c", "color.status=false",
    "-c", "color.branch=false",
    "-c", "color.grep=false",
    "-c", "color.showBranch=false",
    "-c", "log.decorate=short",
    "-c", "diff.context=3",
    "-c", "diff.suppressBlankEmpty=false",
    "-c", "grep.patternType=basic",
    "-c", "diff.autoRefreshIndex=false",
};

// Last before the caller's arguments on every command: nothing the program
// runs takes a lock it does not need, so a read never holds the index lock
// that a command typed in a terminal needs at that moment. A command that
// changes the index still takes the lock it needs. Git hands it on to the
// commands it starts and it beats an inherited GIT_OPTIONAL_LOCKS.
inline constexpr std::string_view kNoOptionalLocks = "--no-optional-locks";

// Pinned unless the runner allows Git's built-in file-system monitor: a
// command configured in core.fsmonitor (any value that is not a boolean, on
// any Git before 2.36 every value) would run on each read of the index.
inline constexpr std::string_view kNoFsmonitor[] = {"-c", "core.fsmonitor=false"};

}  // namespace larkspire::git

#pragma once

// Runs a child process in a process group of its own and collects its output
// in one poll() loop, stopping the whole group when the context ends.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::base {

struct ProcessSpec {
  std::string Path;               // the executable; not looked up in PATH
  std::vector<std::string> Args;  // argument vector, Args[0] included
  std::vector<std::string> Env;   // the child's whole environment ("KEY=value")
  std::string Dir;                // working folder; empty keeps ours
  // Bytes for the child's standard input (the caller keeps them alive);
  // without them standard input is /dev/null.
  std::optional<std::string_view> Stdin;
  // Receives standard output as it arrives instead of collecting it; returning
  // false closes the pipe and stops reading (a child that still writes then
  // fails on a broken pipe).
  std::function<bool(std::string_view)> OnStdout;
  // Receives standard error as it arrives instead of collecting it.
  std::function<void(std::string_view)> OnStderr;
  // How long, after the child exited or the context ended, the output pipes
  // may stay open (held by a process the child left behind) before they are
  // closed and the wait ends.
  std::chrono::milliseconds WaitDelay{2000};
};

struct ProcessResult {
  bool Started = false;
  bool Exited = false;         // ended by exit(); ExitStatus is valid
  int ExitStatus = -1;         // when Exited
  int Signal = 0;              // the signal that ended it, or 0
  std::string Stdout;          // collected unless OnStdout was given
  std::string Stderr;          // collected unless OnStderr was given
  Clock::duration Duration{};  // from just before the start until reaped
  // Null when the child started, exited with status 0 and its output reached
  // its end. Otherwise: the start failure, "exit status N", "signal: killed",
  // the wait-delay expiry, or the context's error when it ended before the
  // start.
  Err Error;
};

// Runs the child to its end. When ctx ends while it runs, the child's process
// group gets SIGKILL (before the child is reaped, so the group id cannot have
// been reused).
ProcessResult RunProcess(const Context& ctx, const ProcessSpec& spec);

// Starts a child that is left to run on its own: a session (and so a process
// group) of its own, so that ending a task or its process group never reaches
// it, standard streams on /dev/null, and no context. Only Path, Args, Env and
// Dir of spec are used. Returns the start failure (a missing program or
// working folder included); a background thread reaps the child when it ends.
Err StartDetached(const ProcessSpec& spec);

// The error reported when the output pipes were still held open WaitDelay
// after the child exited with status 0.
inline const Err WaitDelayExpired = New("wait delay expired before output was complete");

// Our own environment as "KEY=value" entries, in order.
std::vector<std::string> Environ();

// The program to start for name: name itself when it holds a "/", else the
// first executable regular file of that name in the folders of PATH. Empty
// and relative folders are passed over: a program found through the current
// folder is not safe to run.
Result<std::string> LookPath(std::string_view name);

}  // namespace larkspire::base

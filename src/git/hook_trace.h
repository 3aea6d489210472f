#pragma once

// Git prints no words of its own when a hook refuses: the hook's output is
// all there is. A command run with a hook trace has Git write its trace2
// events to a private file, and the events say which hook ran and how it
// ended.

#include <string>
#include <string_view>

#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// A command that failed because one of its hooks exited with a failure. Its
// text is the command's; it unwraps to the command's error.
class HookFailure final : public base::Failure {
 public:
  HookFailure(std::string hook, base::Err cause) : Hook(std::move(hook)), Cause(std::move(cause)) {}
  std::string what() const override { return Cause ? Cause.what() : Hook + " hook failed"; }
  base::Err unwrap() const override { return Cause; }

  const std::string Hook;  // "pre-commit", "commit-msg", ...
  const base::Err Cause;
};

// The name of the first hook the traced command itself ran that ended with
// a failure (a non-zero exit, or no exit at all in events read whole), read
// from trace2 events one JSON object a line; empty when none did. Events of
// the git commands a hook ran (whose session id nests under the command's)
// are not the command's.
std::string FailedHook(std::string_view events, bool whole = true);

// Runs args with message on standard input, as Runner::RunStdin does, with
// Git's trace2 events written to a private temporary file. A failure whose
// events show a failed hook is a HookFailure over the command's error; a
// trace that cannot be made leaves the command run untraced.
Result RunStdinTracingHooks(const Runner& runner, const base::Context& ctx, std::string_view input,
                            const std::vector<std::string>& args);

}  // namespace larkspire::git

#pragma once

// Git's reuse of recorded resolutions ("rerere"): the two local switches,
// the conflicted paths still waiting and the paths recorded for the current
// conflict, the diff of the recordings, reapplying them and forgetting one.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// The repository's local rerere.enabled and rerere.autoupdate; unset is false.
struct RerereConfig {
  bool Enabled = false;
  bool AutoUpdate = false;

  friend bool operator==(const RerereConfig&, const RerereConfig&) = default;
};

struct RerereState {
  bool Enabled = false;
  bool AutoUpdate = false;
  // Conflicted paths without a resolution: Git's list when rerere is on,
  // otherwise every conflicted path of the status, in status order.
  std::vector<std::string> Remaining;
  std::vector<std::string> Recorded;  // paths recorded for the current conflict
  bool HasConflict = false;           // the status has a conflicted path
};

// Wrapped (so Is finds it) around failures showing that the installed Git
// lacks rerere or the subcommand.
inline const base::Err ErrRerereUnsupported = base::New("git rerere is not supported");

// The largest rerere diff returned: 256 KiB; the rest is cut.
inline constexpr size_t kRerereDiffMax = 256 << 10;

base::Result<RerereConfig> ReadRerereConfig(const Runner& runner, const base::Context& ctx);
// Writes both keys to the repository's own configuration, the second only
// when the first was written.
base::Err SetRerereConfig(const Runner& runner, const base::Context& ctx, bool enabled,
                          bool autoUpdate);
base::Result<RerereState> ReadRerereState(const Runner& runner, const base::Context& ctx);
// Git's diff of the recorded resolutions, cut to kRerereDiffMax bytes.
base::Result<std::string> RerereDiff(const Runner& runner, const base::Context& ctx);
// Reapplies the recorded resolutions to the current conflicts.
base::Err ApplyRerere(const Runner& runner, const base::Context& ctx);
// Forgets the recording of path; false when Git had none to forget.
base::Result<bool> ForgetRerere(const Runner& runner, const base::Context& ctx,
                                std::string_view path);

// The paths of a rerere listing, one a line, each once, in output order.
std::vector<std::string> ParseRererePaths(std::string_view out);

// err wrapped around ErrRerereUnsupported when it is a failed command whose
// output says Git lacks the command or subcommand; otherwise err.
base::Err rerereCommandError(const base::Err& err);

}  // namespace larkspire::git

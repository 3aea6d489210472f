/*
 * Runs the user's login shell once to learn its PATH, and compares two PATH texts entry by entry.
 * No state is kept between calls. The comparison splits both texts into views, which stay valid
 * only while the texts they were cut from live.
 */
#include "platform/shell_path.h"

#include <stdlib.h>

#include <set>

#include "base/process.h"
#include "base/strings.h"

namespace larkspire::platform {
namespace {

constexpr auto kShellTimeout = std::chrono::seconds(3);

// The non-empty entries of a PATH text.
std::vector<std::string_view> entries(std::string_view path) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t colon = path.find(':');
    std::string_view entry = path.substr(0, colon);
    if (!entry.empty()) out.push_back(entry);
    // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
    // loop would never end.
    if (colon == std::string_view::npos) return out;
    path.remove_prefix(colon + 1);
  }
}

}  // namespace

base::Result<std::string> LoginShellPath(const base::Context& ctx) {
  const char* env = ::getenv("SHELL");
  std::string shell(base::TrimSpace(env ? env : ""));
  if (shell.empty()) shell = "/bin/sh";

  auto [timed, cancel] = base::WithTimeout(ctx, kShellTimeout);
  base::ProcessSpec spec;
  spec.Path = TRY(base::LookPath(shell));
  spec.Args = {shell, "-lc", "printf %s \"$PATH\""};
  spec.Env = base::Environ();
  auto result = base::RunProcess(timed, spec);
  // A shell killed for the time-out reports the context's error, not the
  // signal that ended it.
  base::Err ended = timed.Err();
  // Only after timed.Err() was read, or a plain shell failure could be reported as a cancellation.
  cancel();
  if (result.Error) return base::Fail(ended ? ended : result.Error);
  return std::string(base::TrimSpace(result.Stdout));
}

std::vector<std::string> MissingPathEntries(std::string_view appPath, std::string_view loginPath) {
  auto have = entries(appPath);
  std::set<std::string_view> seen(have.begin(), have.end());
  std::vector<std::string> missing;
  for (auto entry : entries(loginPath)) {
    // insert gives false both for an entry of appPath and for a repeat in loginPath.
    if (seen.insert(entry).second) missing.emplace_back(entry);
  }
  return missing;
}

}  // namespace larkspire::platform

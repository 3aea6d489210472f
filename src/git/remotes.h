#pragma once

// Remotes: the listing with fetch and push addresses, and adding, renaming,
// re-pointing and removing them.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// One configured remote. The addresses never carry credentials: user
// information in a URL is removed (StripURLCredentials) as the listing is read.
struct Remote {
  std::string Name;
  std::string FetchURL;
  std::string PushURL;

  friend bool operator==(const Remote&, const Remote&) = default;
};

// Every remote, in the order git first lists it. Lines that cannot be read
// are skipped.
base::Result<std::vector<Remote>> Remotes(const Runner& runner, const base::Context& ctx);

// Refuses a URL git must never be handed: one it would read as an option, one
// in the "<transport>::<address>" form (git runs the helper program the URL
// names, and "ext::" runs any command the URL spells out), and one holding
// control characters.
base::Err RefuseUnsafeURL(std::string_view url);

// Refuses a remote given by name or URL that git must never be handed: the
// refusals of RefuseUnsafeURL. No configured remote's name holds a ":" or a
// control character, so a name is refused only when it would be misread.
base::Err RefuseUnsafeRemote(std::string_view remote);

// The names must not look like options, nor the URL be unsafe
// (RefuseUnsafeURL); the URL is stored as given.
base::Err AddRemote(const Runner& runner, const base::Context& ctx, std::string_view name,
                    std::string_view url);
base::Err SetRemoteURL(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view url);
base::Err RemoveRemote(const Runner& runner, const base::Context& ctx, std::string_view name);
base::Err RenameRemote(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName);

// Sets (or removes) the upstream of the local branch (both as given; neither
// may look like an option).
base::Err SetUpstream(const Runner& runner, const base::Context& ctx, std::string_view branch,
                      std::string_view upstream);
base::Err UnsetUpstream(const Runner& runner, const base::Context& ctx, std::string_view branch);

// Rewrites, without their credentials (StripURLCredentials), the remote and
// submodule URLs of the repository's own configuration that carry some: git
// clone writes the URL it was given, credentials included.
base::Err StripConfiguredCredentials(const Runner& runner, const base::Context& ctx);

// StripConfiguredCredentials for the repository and for every submodule Git
// folder below the "modules" folder of its common Git folder, nested ones
// included: cloning a submodule writes the URL it was cloned from.
base::Err StripConfiguredCredentialsWithSubmodules(const Runner& runner, const base::Context& ctx);

// The remotes of a "remote -v" listing.
std::vector<Remote> parseRemotes(std::string_view out);

}  // namespace larkspire::git

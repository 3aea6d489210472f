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

// The names must not look like options; a URL is passed as given.
base::Err AddRemote(const Runner& runner, const base::Context& ctx, std::string_view name,
                    std::string_view url);
base::Err SetRemoteURL(const Runner& runner, const base::Context& ctx, std::string_view name,
                       std::string_view url);
base::Err RemoveRemote(const Runner& runner, const base::Context& ctx, std::string_view name);
base::Err RenameRemote(const Runner& runner, const base::Context& ctx, std::string_view oldName,
                       std::string_view newName);

// The remotes of a "remote -v" listing.
std::vector<Remote> parseRemotes(std::string_view out);

}  // namespace larkspire::git

#pragma once

// The naming layer of the forge package: provider names, Git remote URLs read
// as repository references, the provider a host name suggests, and the root
// URL of each provider's web API. Pure functions of their text arguments.

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "model/forge.h"

namespace larkspire::forge {

// "github", "gitlab", "gitea" (also Forgejo and Codeberg) or "bitbucket";
// empty for a host that is no supported forge.
using Provider = model::ForgeProvider;

// The public hosts and API roots of the hosted services.
inline constexpr std::string_view kPublicGitHubHost = "github.com";
inline constexpr std::string_view kPublicGitLabHost = "gitlab.com";
inline constexpr std::string_view kPublicGiteaHost = "gitea.com";
inline constexpr std::string_view kPublicCodebergHost = "codeberg.org";
inline constexpr std::string_view kPublicBitbucketHost = "bitbucket.org";
inline constexpr std::string_view kPublicGitHubAPI = "https://api.github.com";
inline constexpr std::string_view kPublicBitbucketAPI = "https://api.bitbucket.org";

// A repository on a forge, read from a remote URL.
struct Remote {
  std::string Host;               // lower case; the port kept for http(s) remotes only
  model::ForgeProvider Provider;  // detected from Host; may be empty
  std::string Owner;              // the path before the last segment; may hold '/'
  std::string Repo;               // the last segment without ".git"
  std::string URL;                // the repository's web page

  friend bool operator==(const Remote&, const Remote&) = default;
};

// One of the four provider words, trimmed and in any case; "" and false else.
std::pair<Provider, bool> ParseProvider(std::string_view text);

// Reads one remote URL (URL form or scp-like form); ErrUnsupportedRemote for
// local paths, other schemes and paths that name no owner and repository.
base::Result<Remote> ParseRemote(std::string_view raw);

// The provider a host name suggests, or "".
Provider ProviderForHost(std::string_view host);

// The API root of a host and provider (always https, no trailing '/'); "" for
// a blank host or an unknown provider.
std::string BaseURL(std::string_view host, std::string_view provider);

// One path segment escaped: ASCII letters, digits and - _ . ~ $ & + : = @
// stay, every other byte becomes %XX.
std::string escapeSegment(std::string_view segment);

// The owner escaped part by part, its '/' kept.
std::string escapeOwner(std::string_view owner);

namespace detail {

struct SplitRemote {
  std::string host;
  std::string path;
  std::string scheme;
};
base::Result<SplitRemote> splitRemote(std::string_view text);
std::string normalizeHost(std::string_view host);
// Owner and repository of a repository path; false when it names none.
bool splitRepoPath(std::string_view path, std::string& owner, std::string& repo);
bool validSegment(std::string_view segment);
std::string hostOnly(std::string_view host);

}  // namespace detail

}  // namespace larkspire::forge

/*
 * Turns the text of a git remote into a host, owner, repository, web URL and a provider judged
 * from the host name, and builds API base addresses. ParseRemote drives the parsing: splitRemote
 * yields scheme, host and path from a URL or an scp-like "user@host:path", normalizeHost and
 * splitRepoPath check and tidy those pieces, and the URL is put together again from them. Paths of
 * URLs are percent-decoded once on the way in and escaped on the way out, so the steps between
 * work on plain text. The functions share no mutable state.
 */
#include "forge/remote.h"

#include <algorithm>
#include <array>

#include "base/strings.h"
#include "forge/errors.h"

namespace larkspire::forge {
namespace {

namespace fp = model::forge_provider;

bool isControl(char c) {
  // Where char is signed, a byte from 0x80 up is negative and would pass for a control character
  // without the cast.
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7f;
}

bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), isControl);
}

// Folds s alone, so suffix must be given in small letters.
bool endsWithFold(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && base::ToLower(s.substr(s.size() - suffix.size())) == suffix;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes the percent-escapes of a URL path; false on a malformed escape.
bool unescapePath(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out.push_back(in[i]);
      continue;
    }
    // Both digits must exist: "%4" at the end fails here, while "%41" gives "A".
    if (i + 2 >= in.size()) return false;
    const int hi = hexValue(in[i + 1]);
    const int lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // The decoded byte isn't looked at again, so "%252F" becomes "%2F" and not a slash.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// The characters a host of a URL may hold besides letters, digits and bytes
// outside ASCII.
bool hostChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return true;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!$&'()*+,;=:[]").find(c) != std::string_view::npos;
}

// host and port of "host:port" or "[v6]:port"; false when the text does not
// split that way.
bool splitHostPort(std::string_view text, std::string_view& host, std::string_view& port) {
  // The last colon is the candidate. An unbracketed "::1" leaves ":" as host and is refused at the
  // end, while "[::1]:8080" gives "::1" and "8080". The port is not checked for digits and may be
  // empty.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return false;
  host = text.substr(0, colon);
  port = text.substr(colon + 1);
  if (host.starts_with('[')) {
    if (!host.ends_with(']')) return false;
    host = host.substr(1, host.size() - 2);
    return true;
  }
  if (host.find_first_of("[]") != std::string_view::npos) return false;
  return host.find(':') == std::string_view::npos;
}

struct ParsedURL {
  std::string host;  // with any port
  std::string path;  // decoded
};

// The authority and path of scheme "://" rest, in the manner of a URL parser:
// the user information ends at the last '@' of the authority, a port is
// digits only, and the path is percent-decoded.
bool parseURL(std::string_view rest, ParsedURL& out) {
  // The fragment goes first, since a '?' behind '#' belongs to it. Both go before the search for
  // '/', so a slash inside a query can't pass for the start of the path.
  const std::size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  const std::size_t query = rest.find('?');
  if (query != std::string_view::npos) rest = rest.substr(0, query);
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.empty()) return false;
  std::string_view name = authority;
  // Colons inside the brackets belong to the address, so a port can start only right after the
  // ']'.
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':')) return false;
    name = authority.substr(0, close + 1);
  } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    name = authority.substr(0, colon);
  }
  if (name.size() < authority.size()) {
    const std::string_view port = authority.substr(name.size() + 1);
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  // This runs over the whole authority, which is why hostChar admits ':' and brackets. A space, a
  // backslash or a '%' fails, so percent-escapes are not accepted in a host.
  if (!std::all_of(authority.begin(), authority.end(), hostChar)) return false;
  // Catches an authority that is a port alone, such as ":80".
  if (name.empty()) return false;
  out.host = std::string(authority);
  return unescapePath(path, out.path);
}

}  // namespace

// Matches a whole word, whatever its case and surrounding space; anything else gives an empty
// Provider and false.
std::pair<Provider, bool> ParseProvider(std::string_view text) {
  const std::string word = base::ToLower(base::TrimSpace(text));
  for (const Provider* p : {&fp::GitHub, &fp::GitLab, &fp::Gitea, &fp::Bitbucket}) {
    if (word == *p) return {*p, true};
  }
  return {Provider(), false};
}

// Expects decoded text: '%' itself is escaped, so a second pass would turn "%20" into "%2520". A
// '/' becomes "%2F", which keeps the result a single path segment.
std::string escapeSegment(std::string_view segment) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(segment.size());
  for (const char c : segment) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      std::string_view("-_.~$&+:=@").find(c) != std::string_view::npos;
    if (keep) {
      out.push_back(c);
    } else {
      const auto u = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xf]);
    }
  }
  return out;
}

// Escapes between the slashes, so nested groups keep their levels: "group/sub team" becomes
// "group/sub%20team".
std::string escapeOwner(std::string_view owner) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = owner.find('/', start);
    // For the last part slash is npos; npos - start is still at least what is left, and substr
    // stops at the end.
    out += escapeSegment(owner.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    out.push_back('/');
    start = slash + 1;
  }
  return out;
}

namespace detail {

// A "://" behind some scheme selects the URL form; otherwise the text must read as "host:path"
// with an optional user before '@'. "git@host:team/app.git" gives host "host", path "team/app.git"
// and scheme "ssh". The path of this second form is not percent-decoded.
base::Result<SplitRemote> splitRemote(std::string_view text) {
  if (text.empty()) return base::Fail(ErrUnsupportedRemote);
  if (const std::size_t sep = text.find("://"); sep != std::string_view::npos && sep > 0) {
    SplitRemote out;
    out.scheme = base::ToLower(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);
    if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
      // An '@' behind a slash is part of the path, as in "host/@team/app", and must not cut the
      // host off.
      if (rest.substr(0, at).find('/') == std::string_view::npos) rest = rest.substr(at + 1);
    }
    static constexpr std::array<std::string_view, 4> kSchemes = {"git", "ssh", "http", "https"};
    if (std::find(kSchemes.begin(), kSchemes.end(), out.scheme) == kSchemes.end()) {
      return base::Fail(ErrUnsupportedRemote);
    }
    ParsedURL url;
    if (!parseURL(rest, url)) return base::Fail(ErrUnsupportedRemote);
    out.host = std::move(url.host);
    out.path = std::move(url.path);
    return out;
  }
  if (text.find("://") != std::string_view::npos) return base::Fail(ErrUnsupportedRemote);
  if (const std::size_t at = text.rfind('@'); at != std::string_view::npos) {
    text = text.substr(at + 1);
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return base::Fail(ErrUnsupportedRemote);
  const std::string_view host = text.substr(0, colon);
  // A slash before the colon means a path such as "./dir:name", not a host.
  if (host.find_first_of("/\\ \t\r\n") != std::string_view::npos) {
    return base::Fail(ErrUnsupportedRemote);
  }
  return SplitRemote{std::string(host), std::string(text.substr(colon + 1)), "ssh"};
}

std::string normalizeHost(std::string_view host) {
  host = base::TrimSpace(host);
  if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) {
    host = host.substr(at + 1);
  }
  // "example.com." and "example.com" name the same host; without this, comparisons with known host
  // names would miss the first.
  if (host.ends_with('.')) host.remove_suffix(1);
  return base::ToLower(host);
}

// A '/' is let through, so an owner with several parts needs a check of each part as well.
bool validSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  return segment.find_first_of("\\ \t\r\n") == std::string_view::npos;
}

// Splits at the last slash, so nested groups stay in the owner: "/group/sub/app.git/" gives
// "group/sub" and "app". owner and repo are written only on success.
bool splitRepoPath(std::string_view path, std::string& owner, std::string& repo) {
  path = base::TrimSpace(path);
  // An scp-like path arrives here with its query or fragment still attached.
  if (const std::size_t cut = path.find_first_of("?#"); cut != std::string_view::npos) {
    path = path.substr(0, cut);
  }
  while (path.starts_with('/')) path.remove_prefix(1);
  while (path.ends_with('/')) path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos || slash == 0) return false;
  const std::string_view o = path.substr(0, slash);
  std::string_view r = path.substr(slash + 1);
  // The size test keeps a repository named just ".git" from becoming empty. The suffix must go
  // before validSegment runs: "..git" shrinks to ".", which is then refused.
  if (r.size() > 4 && endsWithFold(r, ".git")) r.remove_suffix(4);
  if (!validSegment(o) || !validSegment(r)) return false;
  // Every part of the owner must be a segment of its own too: an empty part,
  // "." or ".." would change the request path the owner goes into.
  std::size_t start = 0;
  for (;;) {
    const std::size_t next = o.find('/', start);
    if (!validSegment(o.substr(start, next - start))) return false;
    if (next == std::string_view::npos) break;
    start = next + 1;
  }
  owner = std::string(o);
  repo = std::string(r);
  return true;
}

// Text that doesn't split comes back unchanged, so "[::1]" keeps its brackets while "[::1]:8080"
// becomes "::1".
std::string hostOnly(std::string_view host) {
  std::string_view name;
  std::string_view port;
  if (splitHostPort(host, name, port)) return std::string(name);
  return std::string(host);
}

}  // namespace detail

base::Result<Remote> ParseRemote(std::string_view raw) {
  const std::string_view text = base::TrimSpace(raw);
  // A control character has no place in a remote URL (and would end up in a
  // request line or header).
  if (hasControl(text)) return base::Fail(ErrUnsupportedRemote);
  auto split = detail::splitRemote(text);
  if (!split) return base::Fail(ErrUnsupportedRemote);
  std::string host = detail::normalizeHost(split->host);
  if (host.empty()) return base::Fail(ErrUnsupportedRemote);
  if (split->scheme == "ssh" || split->scheme == "git") {
    std::string_view name;
    std::string_view port;
    if (splitHostPort(host, name, port) && !port.empty() &&
        name.find(':') == std::string_view::npos && !host.starts_with('[')) {
      host = std::string(name);
    }
  }
  Remote out;
  if (!detail::splitRepoPath(split->path, out.Owner, out.Repo)) {
    return base::Fail(ErrUnsupportedRemote);
  }
  out.Host = std::move(host);
  out.Provider = ProviderForHost(out.Host);
  // Plain http is kept; the other schemes become https. Owner and Repo are stored unescaped, so
  // they are escaped here.
  out.URL = (split->scheme == "http" ? "http://" : "https://") + out.Host + "/" +
            escapeOwner(out.Owner) + "/" + escapeSegment(out.Repo);
  return out;
}

// Judges by name alone, from exact public hosts through whole labels to bare substrings. The first
// match wins, so the order matters: "gitlab.github.example" is GitHub, because ".github." is
// tested before "gitlab.". A host with no match gives an empty Provider.
Provider ProviderForHost(std::string_view rawHost) {
  std::string_view trimmed = base::TrimSpace(rawHost);
  if (trimmed.ends_with('.')) trimmed.remove_suffix(1);
  const std::string host = detail::hostOnly(base::ToLower(trimmed));
  const auto has = [&](std::string_view part) { return host.find(part) != std::string::npos; };
  if (host == kPublicGiteaHost) return fp::Gitea;
  if (host == kPublicGitHubHost) return fp::GitHub;
  if (host == kPublicGitLabHost) return fp::GitLab;
  if (host == kPublicCodebergHost) return fp::Gitea;
  if (host == kPublicBitbucketHost) return fp::Bitbucket;
  if (host.starts_with("github.") || has(".github.")) return fp::GitHub;
  if (host.starts_with("gitlab.") || has(".gitlab.")) return fp::GitLab;
  if (host.starts_with("gitea.")) return fp::Gitea;
  if (host.starts_with("forgejo.") || has(".gitea.") || has(".forgejo.")) return fp::Gitea;
  if (has("github")) return fp::GitHub;
  if (has("gitlab")) return fp::GitLab;
  if (has("gitea") || has("forgejo")) return fp::Gitea;
  return Provider();
}

std::string BaseURL(std::string_view rawHost, std::string_view provider) {
  const std::string host(base::TrimSpace(rawHost));
  if (host.empty()) return "";
  const std::string bare = base::ToLower(detail::hostOnly(host));
  if (provider == fp::GitHub) {
    if (bare == kPublicGitHubHost) return std::string(kPublicGitHubAPI);
    return "https://" + host + "/api/v3";
  }
  if (provider == fp::GitLab) return "https://" + host + "/api/v4";
  if (provider == fp::Gitea) return "https://" + host + "/api/v1";
  if (provider == fp::Bitbucket) {
    if (bare == kPublicBitbucketHost) return std::string(kPublicBitbucketAPI) + "/2.0";
    return "https://" + host + "/2.0";
  }
  return "";
}

}  // namespace larkspire::forge

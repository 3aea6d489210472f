#include "model/web_links.h"

#include "base/strings.h"
#include "base/url_credentials.h"

namespace larkspire::model {
namespace {

enum class forge { GitLab, Bitbucket, Other };

forge forgeOf(std::string_view web) {
  std::string lower = base::ToLower(web);
  if (lower.find("gitlab.") != std::string::npos) return forge::GitLab;
  if (lower.find("bitbucket.") != std::string::npos) return forge::Bitbucket;
  return forge::Other;
}

std::string withoutGitSuffix(std::string_view s) {
  if (s.ends_with(".git")) s.remove_suffix(4);
  return std::string(s);
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

void appendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// One path segment: "/" (and "?", ";", ",") escaped, a blank as "%20".
std::string esc(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    bool keep =
        unreserved(c) || c == '$' || c == '&' || c == '+' || c == ':' || c == '=' || c == '@';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      appendHex(out, c);
    }
  }
  return out;
}

// One query value: a blank as "+", every reserved character escaped.
std::string q(std::string_view s) {
  std::string out;
  for (unsigned char c : s) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      appendHex(out, c);
    }
  }
  return out;
}

// The web address and the trimmed arguments, or false when any is empty.
template <size_t N>
bool prepare(std::string_view remoteURL, std::string& web, std::string_view (&args)[N]) {
  web = BrowserURLForRemote(remoteURL);
  if (web.empty()) return false;
  for (auto& a : args) {
    a = base::TrimSpace(a);
    if (a.empty()) return false;
  }
  return true;
}

}  // namespace

std::string BrowserURLForRemote(std::string_view remoteURL) {
  std::string_view url = base::TrimSpace(remoteURL);
  if (url.starts_with("https://") || url.starts_with("http://")) {
    // A link is copied and shown: it never carries the remote's credentials.
    std::string plain(url);
    if (auto info = base::FindURLUserInfo(plain, 0, base::URLScope::Value)) {
      plain.erase(info->Begin, info->At + 1 - info->Begin);
    }
    return withoutGitSuffix(plain);
  }
  if (url.starts_with("git@")) {
    std::string_view rest = url.substr(4);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return "";
    std::string_view host = rest.substr(0, colon);
    std::string_view path = rest.substr(colon + 1);
    if (host.empty() || path.empty()) return "";
    return "https://" + std::string(host) + "/" + withoutGitSuffix(path);
  }
  return "";
}

std::string CommitBrowserURL(std::string_view remoteURL, std::string_view hash) {
  std::string web;
  std::string_view args[] = {hash};
  if (!prepare(remoteURL, web, args)) return "";
  switch (forgeOf(web)) {
    case forge::GitLab:
      return web + "/-/commit/" + std::string(args[0]);
    case forge::Bitbucket:
      return web + "/commits/" + std::string(args[0]);
    case forge::Other:
      break;
  }
  return web + "/commit/" + std::string(args[0]);
}

std::string BranchBrowserURL(std::string_view remoteURL, std::string_view branch) {
  std::string web;
  std::string_view args[] = {branch};
  if (!prepare(remoteURL, web, args)) return "";
  switch (forgeOf(web)) {
    case forge::GitLab:
      return web + "/-/tree/" + esc(args[0]);
    case forge::Bitbucket:
      return web + "/branch/" + esc(args[0]);
    case forge::Other:
      break;
  }
  return web + "/tree/" + esc(args[0]);
}

std::string TagBrowserURL(std::string_view remoteURL, std::string_view tag) {
  std::string web;
  std::string_view args[] = {tag};
  if (!prepare(remoteURL, web, args)) return "";
  switch (forgeOf(web)) {
    case forge::GitLab:
      return web + "/-/tags/" + esc(args[0]);
    case forge::Bitbucket:
      return web + "/src/" + esc(args[0]) + "/";
    case forge::Other:
      break;
  }
  return web + "/releases/tag/" + esc(args[0]);
}

std::string CompareBrowserURL(std::string_view remoteURL, std::string_view oldRev,
                              std::string_view newRev) {
  std::string web;
  std::string_view args[] = {oldRev, newRev};
  if (!prepare(remoteURL, web, args)) return "";
  switch (forgeOf(web)) {
    case forge::GitLab:
      return web + "/-/compare/" + esc(args[0]) + "..." + esc(args[1]);
    case forge::Bitbucket:
      return web + "/pull-requests/new?source=" + q(args[1]) + "&dest=" + q(args[0]);
    case forge::Other:
      break;
  }
  return web + "/compare/" + esc(args[0]) + "..." + esc(args[1]);
}

std::string PullRequestURL(std::string_view remoteURL, std::string_view branch) {
  std::string web;
  std::string_view args[] = {branch};
  if (!prepare(remoteURL, web, args)) return "";
  switch (forgeOf(web)) {
    case forge::GitLab:
      return web + "/-/merge_requests/new?merge_request%5Bsource_branch%5D=" + q(args[0]);
    case forge::Bitbucket:
      return web + "/pull-requests/new?source=" + q(args[0]);
    case forge::Other:
      break;
  }
  return web + "/compare/" + esc(args[0]) + "?expand=1";
}

}  // namespace larkspire::model

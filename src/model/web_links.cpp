/*
 * Turns a remote's fetch URL into links to its web pages by joining strings; nothing is fetched
 * and no state is kept. Each page builder first calls prepare, which gets the web address from
 * BrowserURLForRemote and trims the names, and it returns an empty string when either comes out
 * empty. Only then are names escaped and all three page shapes built, from which byForge picks
 * one.
 */
#include "model/web_links.h"

#include "base/strings.h"
#include "base/url_credentials.h"

namespace larkspire::model {
namespace {

// The page of the remote's forge, told by its web address: GitLab, then
// Bitbucket, else the shapes every other host gets.
std::string byForge(std::string_view web, std::string gitlab, std::string bitbucket,
                    std::string other) {
  // Only this copy is lowered for the search, so "GitLab.example.com" matches while the returned
  // link keeps its capitals.
  std::string lower = base::ToLower(web);
  if (lower.find("gitlab.") != std::string::npos) return gitlab;
  if (lower.find("bitbucket.") != std::string::npos) return bitbucket;
  return other;
}

// Drops one final ".git", matched by exact case: "app.git" gives "app", and "app.git.git" still
// ends in ".git".
std::string withoutGitSuffix(std::string_view s) {
  if (s.ends_with(".git")) s.remove_suffix(4);
  return std::string(s);
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '~';
}

// Takes an unsigned char so that both halves index kHex within 0 to 15: byte 0xC3 gives 12 and 3,
// written "%C3".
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
      // A literal "+" lands here and becomes "%2B", which keeps it distinct from the "+" that
      // stands for a blank.
      appendHex(out, c);
    }
  }
  return out;
}

// The web address and the trimmed arguments, or false when any is empty.
template <size_t N>
bool prepare(std::string_view remoteURL, std::string& web, std::string_view (&args)[N]) {
  // Trims args in place, so callers must read their array after this call and not the original
  // parameters.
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
    // The first colon ends the host; later ones stay in the path.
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
  std::string_view a[] = {hash};
  if (!prepare(remoteURL, web, a)) return "";
  std::string h(a[0]);
  return byForge(web, web + "/-/commit/" + h, web + "/commits/" + h, web + "/commit/" + h);
}

std::string BranchBrowserURL(std::string_view remoteURL, std::string_view branch) {
  std::string web;
  std::string_view a[] = {branch};
  if (!prepare(remoteURL, web, a)) return "";
  std::string b = esc(a[0]);
  return byForge(web, web + "/-/tree/" + b, web + "/branch/" + b, web + "/tree/" + b);
}

std::string TagBrowserURL(std::string_view remoteURL, std::string_view tag) {
  std::string web;
  std::string_view a[] = {tag};
  if (!prepare(remoteURL, web, a)) return "";
  std::string t = esc(a[0]);
  return byForge(web, web + "/-/tags/" + t, web + "/src/" + t + "/", web + "/releases/tag/" + t);
}

std::string CompareBrowserURL(std::string_view remoteURL, std::string_view oldRev,
                              std::string_view newRev) {
  std::string web;
  std::string_view a[] = {oldRev, newRev};
  if (!prepare(remoteURL, web, a)) return "";
  // The dots join the names after escaping, so a slash inside either name is already "%2F" and
  // cannot split the range.
  std::string range = esc(a[0]) + "..." + esc(a[1]);
  // Bitbucket takes the pair as a query with the new side first, so main and dev give
  // "source=dev&dest=main".
  return byForge(web, web + "/-/compare/" + range,
                 web + "/pull-requests/new?source=" + q(a[1]) + "&dest=" + q(a[0]),
                 web + "/compare/" + range);
}

std::string PullRequestURL(std::string_view remoteURL, std::string_view branch) {
  std::string web;
  std::string_view a[] = {branch};
  if (!prepare(remoteURL, web, a)) return "";
  // The brackets of GitLab's parameter name are already written as "%5B" and "%5D"; only the
  // branch goes through q, or the percent signs would be escaped again.
  return byForge(web, web + "/-/merge_requests/new?merge_request%5Bsource_branch%5D=" + q(a[0]),
                 web + "/pull-requests/new?source=" + q(a[0]),
                 web + "/compare/" + esc(a[0]) + "?expand=1");
}

}  // namespace larkspire::model

#include "git/redact.h"

#include <algorithm>

#include "base/strings.h"
#include "base/url_credentials.h"

namespace larkspire::git {
namespace {

constexpr size_t kCap = 500;

// SSH transports name the account to log in as in the URL; without it ssh
// would try the local user's name, so the user name is no credential there.
bool isSSHScheme(std::string_view url) {
  const std::string scheme = base::ToLower(url.substr(0, url.find("://")));
  return scheme == "ssh" || scheme == "git+ssh" || scheme == "ssh+git";
}

std::string withoutUserInfo(std::string_view url) {
  auto info = base::FindURLUserInfo(url, 0, base::URLScope::Value);
  if (!info) return std::string(url);
  std::string out(url.substr(0, info->Begin));
  if (isSSHScheme(url)) {
    std::string_view user = url.substr(info->Begin, info->At - info->Begin);
    user = user.substr(0, user.find(':'));
    if (!user.empty()) out.append(user).push_back('@');
  }
  out.append(url.substr(info->At + 1));
  return out;
}

// url without the secret parameters of its query, each with the "&" that
// joins it to the next (or the last with the one before); a query left
// empty loses its "?".
std::string withoutSecretQuery(std::string_view url) {
  const size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  const auto params = base::FindSecretQueryParams(url, scheme, base::URLScope::Value);
  if (params.empty()) return std::string(url);
  std::string kept;  // the query's other parameters, joined by "&"
  // Neither the authority nor the path holds a "?": the first one starts the query.
  const size_t query = url.find('?', scheme + 3);
  size_t end = query + 1;
  for (const auto& p : params) {
    if (p.Begin > end) kept.append(url.substr(end, p.Begin - 1 - end)).push_back('&');
    end = p.End + 1;
  }
  // The parameters after the last secret one, up to the fragment.
  const size_t fragment = std::min(url.find('#', params.back().End), url.size());
  if (end < fragment) kept.append(url.substr(end, fragment - end));
  if (kept.ends_with('&')) kept.pop_back();
  std::string out(url.substr(0, query));
  if (!kept.empty()) out.append("?").append(kept);
  out.append(url.substr(fragment));
  return out;
}

}  // namespace

std::string RedactURL(std::string_view arg) {
  return base::MaskURLCredentials(arg, base::URLScope::Value);
}

std::vector<std::string> RedactArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back(RedactURL(a));
  return out;
}

std::string StripURLCredentials(std::string_view url) {
  return withoutSecretQuery(withoutUserInfo(url));
}

std::string RedactText(std::string_view text) {
  return base::MaskURLCredentials(text, base::URLScope::Text);
}

std::string CapOutput(std::string_view text) {
  std::string_view t = base::TrimSpace(text);
  if (t.size() <= kCap) return std::string(t);
  return std::string(t.substr(0, kCap)) + "\u2026";
}

}  // namespace larkspire::git

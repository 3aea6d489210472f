#include "base/url_credentials.h"

#include <algorithm>
#include <utility>

#include "base/strings.h"

namespace larkspire::base {
namespace {

// The characters that end a URL in free text: white space, control
// characters and those that cannot stand in a URL and commonly quote one.
bool endsTextURL(unsigned char c) {
  return c <= ' ' || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '`';
}

bool endsAuthority(unsigned char c, URLScope scope) {
  switch (c) {
    case '/':
    case '?':
    case '#':
      return true;
    default:
      break;
  }
  if (scope == URLScope::Value) return false;
  // A "'" is allowed in user information, so it does not end the authority
  // (ending there would leave the rest of such a password unmasked).
  return endsTextURL(c);
}

// Where the query or path that starts at from ends: at "#" or, in free text,
// where the URL ends. A "'" ends it in free text only where it closes a
// quote, as in git's "unable to access 'https://host/r?x=y/': …".
std::size_t queryEnd(std::string_view text, std::size_t from, URLScope scope) {
  constexpr std::string_view kAfterQuote = ":,;.)";
  for (std::size_t i = from; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '#') return i;
    if (scope == URLScope::Value) continue;
    if (endsTextURL(c)) return i;
    if (c == '\'' &&
        (i + 1 == text.size() || endsTextURL(static_cast<unsigned char>(text[i + 1])) ||
         kAfterQuote.find(text[i + 1]) != std::string_view::npos)) {
      return i;
    }
  }
  return text.size();
}

std::string maskUserInfo(std::string_view text, URLScope scope) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = text.size();
    auto info = FindURLUserInfo(text, pos, scope, &next);
    if (info) {
      out.append(text.substr(pos, info->Begin - pos));
      out += "***";
      out.append(text.substr(info->At, info->End - info->At));
    } else {
      out.append(text.substr(pos, next - pos));
    }
    pos = next;
  }
  return out;
}

// The values of the secret query parameters of every URL, nested ones (a URL
// in another's query) included, replaced by "***".
std::string maskQueries(std::string_view text, URLScope scope) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (std::size_t s = text.find("://"); s != std::string_view::npos; s = text.find("://", s + 3)) {
    for (const URLQueryParam& p : FindSecretQueryParams(text, s, scope)) {
      if (p.End > p.Value) spans.emplace_back(p.Value, p.End);
    }
  }
  if (spans.empty()) return std::string(text);
  std::ranges::sort(spans);
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (auto [begin, end] : spans) {
    if (end <= pos) continue;  // inside a span already masked
    if (begin > pos) out.append(text.substr(pos, begin - pos));
    out += "***";
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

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

std::optional<URLUserInfo> FindURLUserInfo(std::string_view text, std::size_t from, URLScope scope,
                                           std::size_t* next) {
  std::size_t scheme = from < text.size() ? text.find("://", from) : std::string_view::npos;
  if (scheme == std::string_view::npos) {
    if (next) *next = text.size();
    return std::nullopt;
  }
  const std::size_t begin = scheme + 3;
  std::size_t end = begin;
  while (end < text.size() && !endsAuthority(static_cast<unsigned char>(text[end]), scope)) ++end;
  if (next) *next = end;
  std::size_t at = text.substr(begin, end - begin).rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  return URLUserInfo{.Begin = begin, .At = begin + at, .End = end};
}

bool IsSecretName(std::string_view name) {
  const std::string n = ToLower(name);
  constexpr std::string_view kParts[] = {"token",  "secret",  "password", "passwd",
                                         "apikey", "api_key", "api-key"};
  return std::ranges::any_of(
             kParts, [&](std::string_view part) { return n.find(part) != std::string::npos; }) ||
         n.ends_with("pat");
}

std::vector<URLQueryParam> FindSecretQueryParams(std::string_view text, std::size_t scheme,
                                                 URLScope scope) {
  std::vector<URLQueryParam> out;
  if (scheme >= text.size() || text.substr(scheme, 3) != "://") return out;
  std::size_t authorityEnd = text.size();
  FindURLUserInfo(text, scheme, scope, &authorityEnd);
  const std::size_t end = queryEnd(text, authorityEnd, scope);
  const std::size_t query = text.substr(0, end).find('?', authorityEnd);
  if (query == std::string_view::npos) return out;
  for (std::size_t begin = query + 1; begin <= end;) {
    std::size_t stop = text.substr(0, end).find('&', begin);
    if (stop == std::string_view::npos) stop = end;
    const std::string_view param = text.substr(begin, stop - begin);
    const std::size_t eq = param.find('=');
    if (eq != std::string_view::npos && IsSecretName(param.substr(0, eq))) {
      out.push_back({.Begin = begin, .Value = begin + eq + 1, .End = stop});
    }
    begin = stop + 1;
  }
  return out;
}

bool MayHoldURLCredentials(std::string_view text) {
  return text.find_first_of("@?") != std::string_view::npos &&
         text.find("://") != std::string_view::npos;
}

std::string MaskURLCredentials(std::string_view text, URLScope scope) {
  if (!MayHoldURLCredentials(text)) return std::string(text);
  return maskQueries(maskUserInfo(text, scope), scope);
}

std::string StripURLCredentials(std::string_view url) {
  return withoutSecretQuery(withoutUserInfo(url));
}

}  // namespace larkspire::base

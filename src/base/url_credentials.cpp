#include "base/url_credentials.h"

namespace larkspire::base {
namespace {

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
  return c <= ' ' || c == 0x7f || c == '"' || c == '<' || c == '>' || c == '`';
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

bool MayHoldURLCredentials(std::string_view text) {
  return text.find('@') != std::string_view::npos && text.find("://") != std::string_view::npos;
}

std::string MaskURLCredentials(std::string_view text, URLScope scope) {
  if (!MayHoldURLCredentials(text)) return std::string(text);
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

}  // namespace larkspire::base

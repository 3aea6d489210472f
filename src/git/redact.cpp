#include "git/redact.h"

#include "base/strings.h"

namespace larkspire::git {
namespace {

constexpr size_t kCap = 500;

// The position of the "@" that ends the user information of the URL in arg,
// or npos when arg has none.
size_t userInfoEnd(std::string_view arg, size_t& schemeEnd) {
  size_t scheme = arg.find("://");
  if (scheme == std::string_view::npos) return std::string_view::npos;
  schemeEnd = scheme + 3;
  size_t at = arg.find('@', schemeEnd);
  if (at == std::string_view::npos) return std::string_view::npos;
  if (arg.substr(schemeEnd, at - schemeEnd).find('/') != std::string_view::npos) {
    return std::string_view::npos;
  }
  return at;
}

bool endsAuthority(char c) {
  switch (c) {
    case '/':
    case '?':
    case '#':
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\'':
    case '"':
    case '<':
    case '>':
    case '`':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string RedactURL(std::string_view arg) {
  size_t schemeEnd = 0;
  size_t at = userInfoEnd(arg, schemeEnd);
  if (at == std::string_view::npos) return std::string(arg);
  return std::string(arg.substr(0, schemeEnd)) + "***" + std::string(arg.substr(at));
}

std::vector<std::string> RedactArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back(RedactURL(a));
  return out;
}

std::string StripURLCredentials(std::string_view url) {
  size_t schemeEnd = 0;
  size_t at = userInfoEnd(url, schemeEnd);
  if (at == std::string_view::npos) return std::string(url);
  return std::string(url.substr(0, schemeEnd)) + std::string(url.substr(at + 1));
}

std::string RedactText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t scheme = text.find("://", pos);
    if (scheme == std::string_view::npos) break;
    size_t start = scheme + 3;
    size_t end = start;
    while (end < text.size() && !endsAuthority(text[end])) ++end;
    // The last "@" of the authority ends the user information (a password may
    // itself hold an unescaped "@").
    size_t at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(pos, start - pos));
    if (at != std::string_view::npos) {
      out += "***";
      out.append(text.substr(start + at, end - start - at));
    } else {
      out.append(text.substr(start, end - start));
    }
    pos = end;
  }
  out.append(text.substr(std::min(pos, text.size())));
  return out;
}

std::string CapOutput(std::string_view text) {
  std::string_view t = base::TrimSpace(text);
  if (t.size() <= kCap) return std::string(t);
  return std::string(t.substr(0, kCap)) + "\u2026";
}

}  // namespace larkspire::git

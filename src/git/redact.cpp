#include "git/redact.h"

#include <algorithm>

#include "base/strings.h"
#include "base/url_credentials.h"

namespace larkspire::git {
namespace {

constexpr size_t kCap = 500;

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
  return base::StripURLCredentials(url);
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

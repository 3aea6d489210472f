/*
 * Tells whether an error calls for a sign-in, builds the display name of a model choice, and cuts
 * a range of lines out of a text. The functions keep no state between calls.
 */
#include "acp/types.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/strings.h"

namespace larkspire::acp {

std::string RPCError::what() const {
  return fmt::format("{} (code {})", message_, code_);
}

bool IsAuthRequired(const base::Err& err) {
  if (!err) return false;
  if (base::Is(err, ErrAuthRequired)) return true;
  // An RPCError is judged by its code, then its message, and returns here, so "auth_required" is
  // looked for only in other errors.
  if (auto rpc = base::As<RPCError>(err)) {
    if (rpc->code() == -32000) return true;
    return base::ToLower(rpc->message()).find("authentication required") != std::string::npos;
  }
  return base::ToLower(err.what()).find("auth_required") != std::string::npos;
}

std::string modelChoiceName(std::string_view group, std::string_view name) {
  std::string g(base::TrimSpace(group));
  std::string n(base::TrimSpace(name));
  if (g.empty() || base::ToLower(n) == base::ToLower(g)) return n;
  if (n.empty()) return g;
  if (base::ToLower(n).find(base::ToLower(g)) != std::string::npos) return n;
  return g + " / " + n;
}

std::string sliceLines(std::string_view text, std::optional<int64_t> line,
                       std::optional<int64_t> limit) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  const int64_t n = static_cast<int64_t>(lines.size());
  int64_t s = line && *line >= 1 ? *line : 1;
  s = std::min(s, n);
  int64_t e = n;
  if (limit && *limit > 0 && *limit < n - (s - 1)) e = s - 1 + *limit;
  std::string out;
  for (int64_t i = s; i <= e; ++i) {
    if (i > s) out += '\n';
    out += lines[static_cast<size_t>(i - 1)];
  }
  return out;
}

}  // namespace larkspire::acp

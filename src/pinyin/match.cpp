#include "pinyin/match.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/strings.h"
#include "pinyin/text.h"
#include "pinyin/tokens.h"

namespace larkspire::pinyin {
namespace {

// Whether a run of consecutive tokens can be typed as q: each token as one
// of its candidates, q read from the start, the last token possibly as only
// the beginning of a candidate. Rather than backtracking from every start,
// one pass carries the set of offsets into q that runs ending at the current
// token have reached, so overlapping candidates ("z", "zh", "zhong") never
// multiply the work: tokens × query length × candidates at most.
bool consumes(const Tokens& tokens, std::string_view q) {
  // Two sets of flags, one per offset 0 .. size-1: on the stack for any
  // query a person types.
  std::array<char, 128> small;
  std::vector<char> large;
  char* flags = small.data();
  if (2 * q.size() > small.size()) {
    large.resize(2 * q.size());
    flags = large.data();
  }
  char* reached = flags;
  char* next = flags + q.size();
  std::fill_n(reached, q.size(), 0);
  for (const Candidates* token : tokens) {
    reached[0] = 1;  // a run may start at any token
    std::fill_n(next, q.size(), 0);
    for (std::size_t offset = 0; offset < q.size(); ++offset) {
      if (!reached[offset]) continue;
      const std::string_view rest = q.substr(offset);
      for (const std::string& c : *token) {
        if (c[0] != rest[0]) continue;
        if (rest.starts_with(c)) {
          if (c.size() == rest.size()) return true;
          next[offset + c.size()] = 1;
        } else if (c.starts_with(rest)) {
          return true;  // the query ends inside this character
        }
      }
    }
    std::swap(reached, next);
  }
  return false;
}

}  // namespace

bool Match(std::string_view text, std::string_view query) {
  const std::string q = Lower(base::TrimSpace(query));
  if (q.empty()) return true;
  if (Lower(text).find(q) != std::string::npos) return true;
  const std::string compacted = Compact(q);
  if (compacted.empty()) return false;
  if (compacted != q && Compact(text).find(compacted) != std::string::npos) return true;
  return consumes(TokensOf(text), compacted);
}

}  // namespace larkspire::pinyin

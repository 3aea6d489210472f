#include "pinyin/tokens.h"

#include <algorithm>
#include <functional>

#include "base/strings.h"
#include "pinyin/concurrent_map.h"
#include "pinyin/readings.h"
#include "pinyin/text.h"

namespace larkspire::pinyin {
namespace {

// Lets the label cache be searched with a string_view, without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

void addNew(Candidates& list, std::string candidate) {
  if (!candidate.empty() && std::find(list.begin(), list.end(), candidate) == list.end()) {
    list.push_back(std::move(candidate));
  }
}

// Adds the compacted form of one way to type a character, then its initial
// and its two-letter initial "zh", "ch" or "sh".
void addCompacted(Candidates& list, std::string_view text) {
  const std::string compacted = Compact(text);
  if (compacted.empty()) return;
  addNew(list, compacted);
  const std::size_t first = base::DecodeRune(compacted, 0).size;
  if (compacted.size() > first) addNew(list, compacted.substr(0, first));
  for (std::string_view initial : {"zh", "ch", "sh"}) {
    if (compacted.starts_with(initial)) addNew(list, std::string(initial));
  }
}

Candidates buildCandidates(char32_t r) {
  Candidates list;
  const bool han = IsHan(r);
  if (!han && !IsLetterOrDigit(r)) return list;
  addCompacted(list, EncodeRune(r));
  if (han) {
    for (std::string_view reading : Readings(r)) addCompacted(list, reading);
  }
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return list;
}

}  // namespace

const Candidates& CandidatesOf(char32_t r) {
  static ConcurrentMap<char32_t, Candidates> cache;
  return cache.GetOrAdd(r, [r] { return buildCandidates(r); });
}

const Tokens& TokensOf(std::string_view text) {
  static ConcurrentMap<std::string, Tokens, TextHash> cache;
  return cache.GetOrAdd(text, [text] {
    Tokens tokens;
    tokens.reserve(text.size());  // at most one per byte
    for (std::size_t i = 0; i < text.size();) {
      const base::DecodedRune d = base::DecodeRune(text, i);
      i += d.size;
      if (d.invalid()) continue;
      if (const Candidates& c = CandidatesOf(d.rune); !c.empty()) tokens.push_back(&c);
    }
    tokens.shrink_to_fit();  // kept for good: no spare room
    return tokens;
  });
}

}  // namespace larkspire::pinyin

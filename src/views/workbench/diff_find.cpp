#include "views/workbench/diff_find.h"

#include <algorithm>

#include "base/strings.h"
#include "pinyin/text.h"

namespace larkspire::views {
namespace {

// Whether lowered holds the same characters as text at the same offsets:
// every character kept its byte length.
bool sameShape(std::string_view text, std::string_view lowered) {
  if (text.size() != lowered.size()) return false;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = base::DecodeRune(text, i).size;
    if (base::DecodeRune(lowered, i).size != n) return false;
    i += n;
  }
  return true;
}

// Marks the offsets where a character starts, and the end.
std::vector<bool> boundaries(std::string_view text) {
  std::vector<bool> at(text.size() + 1, false);
  for (size_t i = 0; i < text.size();) {
    at[i] = true;
    i += static_cast<unsigned char>(text[i]) < 0x80 ? 1 : base::DecodeRune(text, i).size;
  }
  at[text.size()] = true;
  return at;
}

}  // namespace

std::string lowerText(std::string_view text) {
  return pinyin::Lower(text);
}

bool lineContainsLower(std::string_view line, std::string_view lowerQuery) {
  if (lowerQuery.empty()) return false;
  // Most lines are ASCII, whose lower case is A-Z folded: search in place
  // rather than building the lower-cased copy.
  if (std::all_of(line.begin(), line.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::search(line.begin(), line.end(), lowerQuery.begin(), lowerQuery.end(),
                       [&](char a, char b) { return fold(a) == b; }) != line.end();
  }
  return lowerText(line).find(lowerQuery) != std::string::npos;
}

std::vector<findRange> diffFindRanges(std::string_view text, std::string_view query) {
  std::vector<findRange> out;
  if (text.empty() || query.empty()) return out;
  const std::string lowText = lowerText(text);
  const std::string lowQuery = lowerText(query);
  // Offsets found in the lower-cased text hold for the drawn text only when
  // no character changed its length; otherwise match the case as typed.
  const bool folded = sameShape(text, lowText) && sameShape(query, lowQuery);
  const std::string_view hay = folded ? std::string_view(lowText) : text;
  const std::string_view needle = folded ? std::string_view(lowQuery) : query;
  std::vector<bool> at;
  for (size_t from = 0; from + needle.size() <= hay.size();) {
    const size_t s = hay.find(needle, from);
    if (s == std::string_view::npos) break;
    if (at.empty()) at = boundaries(text);
    // A hit inside a character (a stray continuation byte in the query) is
    // no hit: the next one may start a byte later.
    if (!at[s] || !at[s + needle.size()]) {
      from = s + 1;
      continue;
    }
    out.push_back({s, s + needle.size()});
    from = s + needle.size();
  }
  return out;
}

std::vector<findRun> diffFindSpans(std::string_view text, const std::vector<model::WordSpan>& words,
                                   const std::vector<findRange>& ranges) {
  const size_t n = text.size();
  std::vector<size_t> cuts = {0, n};
  std::vector<findRange> changed;
  size_t b = 0;
  for (const model::WordSpan& w : words) {
    const size_t e = std::min(n, b + w.Text.size());
    if (e > b) {
      if (w.Changed) changed.push_back({b, e});
      cuts.push_back(b);
      cuts.push_back(e);
    }
    b = e;
  }
  for (const findRange& r : ranges) {
    cuts.push_back(r.start);
    cuts.push_back(r.end);
  }
  std::sort(cuts.begin(), cuts.end());
  auto within = [](const std::vector<findRange>& set, size_t c, size_t d) {
    return std::any_of(set.begin(), set.end(),
                       [&](const findRange& r) { return r.start <= c && d <= r.end; });
  };
  std::vector<findRun> out;
  for (size_t i = 0; i + 1 < cuts.size(); ++i) {
    const size_t c = cuts[i], d = cuts[i + 1];
    if (c >= d || d > n) continue;
    out.push_back(
        {std::string(text.substr(c, d - c)), within(changed, c, d), within(ranges, c, d)});
  }
  return out;
}

}  // namespace larkspire::views

#include "model/word_diff.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/strings.h"

namespace larkspire::model {
namespace {

// U+FFFD in UTF-8: what a byte that does not decode is written back as.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

enum class TokenClass { Word, Blank, Single };

TokenClass Classify(char32_t r) {
  if (r == '_' || (r >= '0' && r <= '9') || (r >= 'A' && r <= 'Z') || (r >= 'a' && r <= 'z') ||
      r >= 0x80) {
    return TokenClass::Word;
  }
  if (r == ' ' || r == '\t') return TokenClass::Blank;
  return TokenClass::Single;
}

// Characters of s: each decoded rune and each byte that does not decode
// counts one.
std::size_t CountChars(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < s.size(); ++n) pos += base::DecodeRune(s, pos).size;
  return n;
}

// The tokens of s, left to right; their texts joined give s with every byte
// that does not decode replaced by U+FFFD.
std::vector<std::string> Tokenize(std::string_view s) {
  std::vector<std::string> tokens;
  bool open = false;  // the last token is a word or a blank that may still grow
  TokenClass last = TokenClass::Single;
  for (std::size_t pos = 0; pos < s.size();) {
    const base::DecodedRune d = base::DecodeRune(s, pos);
    const TokenClass cls = Classify(d.rune);
    if (!open || cls != last || cls == TokenClass::Single) tokens.emplace_back();
    if (d.invalid()) {
      tokens.back() += kReplacement;
    } else {
      tokens.back() += s.substr(pos, d.size);
    }
    open = cls != TokenClass::Single;
    last = cls;
    pos += d.size;
  }
  return tokens;
}

// Runs of one side: each token its own run, changed unless common, then
// neighbours with the same mark joined.
std::vector<WordSpan> Runs(const std::vector<std::string>& tokens,
                           const std::vector<bool>& common) {
  std::vector<WordSpan> runs;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool changed = !common[i];
    if (!runs.empty() && runs.back().Changed == changed) {
      runs.back().Text += tokens[i];
    } else {
      runs.push_back(WordSpan{tokens[i], changed});
    }
  }
  return runs;
}

// The runs of count lines given by their kind and text, each changed block's
// pairs compared (ForEachChangedBlock).
template <typename KindOf, typename TextOf>
std::vector<std::vector<WordSpan>> Annotate(std::size_t count, KindOf kindOf, TextOf textOf) {
  std::vector<std::vector<WordSpan>> out(count);
  ForEachChangedBlock(count, kindOf,
                      [&](std::size_t removed, std::size_t added, std::size_t pairs) {
                        for (std::size_t k = 0; k < pairs; ++k) {
                          WordDiffResult r = DiffWords(textOf(removed + k), textOf(added + k));
                          out[removed + k] = std::move(r.Old);
                          out[added + k] = std::move(r.New);
                        }
                      });
  return out;
}

}  // namespace

WordDiffResult DiffWords(std::string_view oldText, std::string_view newText) {
  if (oldText == newText) {
    return {{WordSpan{std::string(oldText), false}}, {WordSpan{std::string(newText), false}}};
  }
  if (CountChars(oldText) + CountChars(newText) > kWordDiffMaxChars) {
    return {{WordSpan{std::string(oldText), true}}, {WordSpan{std::string(newText), true}}};
  }

  const std::vector<std::string> oldTokens = Tokenize(oldText);
  const std::vector<std::string> newTokens = Tokenize(newText);
  const std::size_t n = oldTokens.size();
  const std::size_t m = newTokens.size();

  // Tokens compare as exact text; numbering the distinct texts once keeps
  // the table's inner loop to integer compares.
  std::unordered_map<std::string_view, uint32_t> ids;
  auto idsOf = [&ids](const std::vector<std::string>& tokens) {
    std::vector<uint32_t> out;
    out.reserve(tokens.size());
    for (const std::string& t : tokens) {
      out.push_back(ids.try_emplace(t, static_cast<uint32_t>(ids.size())).first->second);
    }
    return out;
  };
  const std::vector<uint32_t> a = idsOf(oldTokens);
  const std::vector<uint32_t> b = idsOf(newTokens);

  // (n+1) x (m+1) counters, row i for the first i old tokens. n + m is at
  // most kWordDiffMaxChars, so every count fits in 16 bits.
  const std::size_t w = m + 1;
  std::vector<uint16_t> table((n + 1) * w, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const uint16_t* up = &table[i * w];
    uint16_t* row = &table[(i + 1) * w];
    for (std::size_t j = 0; j < m; ++j) {
      if (a[i] == b[j]) {
        row[j + 1] = static_cast<uint16_t>(up[j] + 1);
      } else {
        row[j + 1] = up[j + 1] > row[j] ? up[j + 1] : row[j];
      }
    }
  }

  std::vector<bool> oldCommon(n, false);
  std::vector<bool> newCommon(m, false);
  std::size_t i = n;
  std::size_t j = m;
  while (i > 0 && j > 0) {
    if (a[i - 1] == b[j - 1]) {
      oldCommon[i - 1] = true;
      newCommon[j - 1] = true;
      --i;
      --j;
    } else if (table[(i - 1) * w + j] < table[i * w + j - 1]) {
      --j;  // the cell above is smaller: drop a new token
    } else {
      --i;  // ties drop an old token first
    }
  }

  return {Runs(oldTokens, oldCommon), Runs(newTokens, newCommon)};
}

std::vector<std::vector<WordSpan>> AnnotateHunkWords(std::span<const char> kinds,
                                                     std::span<const std::string> texts) {
  if (kinds.size() != texts.size()) return std::vector<std::vector<WordSpan>>(texts.size());
  return Annotate(
      texts.size(), [&](std::size_t i) { return kinds[i]; },
      [&](std::size_t i) -> std::string_view { return texts[i]; });
}

std::vector<std::vector<WordSpan>> AnnotateHunkWords(const HunkLines& lines) {
  return Annotate(
      lines.size(), [&](std::size_t i) { return static_cast<char>(lines.KindAt(i)); },
      [&](std::size_t i) -> std::string_view { return lines.TextAt(i); });
}

}  // namespace larkspire::model

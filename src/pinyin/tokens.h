#pragma once

// The tokens of a label: what each of its characters may be typed as.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::pinyin {

// The compacted texts one character may be typed as, longest first (in
// bytes). For a Han character: its pinyin readings, the character itself,
// and the initials of the readings ("z", and "zh", "ch" or "sh" where a
// reading begins so); for a letter or digit: itself lower-cased; for anything
// else: nothing.
using Candidates = std::vector<std::string>;

// One token per Han character, letter or digit of a label, in order. Tokens
// point at candidates shared by every label with the same character.
using Tokens = std::vector<const Candidates*>;

// The candidates of r, built on first use and kept for the life of the
// process.
const Candidates& CandidatesOf(char32_t r);

// The tokens of text, built on first use and kept for the life of the
// process, so that filtering a list again on every keystroke never reads the
// reading table again.
const Tokens& TokensOf(std::string_view text);

}  // namespace larkspire::pinyin

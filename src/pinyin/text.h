#pragma once

// How the matcher folds text, one character at a time. Bytes that are not
// valid UTF-8 pass through as they are.

#include <string>
#include <string_view>

namespace larkspire::pinyin {

// s with every character lower-cased (Unicode simple case mapping).
std::string Lower(std::string_view s);

// s lower-cased without blanks, tabs, line ends, apostrophes and typographic
// single quotes (U+2018, U+2019), and with "ü" in either case and with any
// tone mark written "v", as pinyin is typed on a Latin keyboard.
std::string Compact(std::string_view s);

// r as UTF-8.
std::string EncodeRune(char32_t r);

// Whether r belongs to the Han script.
bool IsHan(char32_t r);

// Whether r is a letter or a decimal digit of any script.
bool IsLetterOrDigit(char32_t r);

}  // namespace larkspire::pinyin

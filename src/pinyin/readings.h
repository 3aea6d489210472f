#pragma once

// Pinyin readings of Han characters, compiled in from the Unihan database.

#include <string_view>
#include <vector>

namespace larkspire::pinyin {

// Every pinyin reading of r (all its pronunciations, the most common first)
// in lower-case Latin letters without tone marks; "ü" stays as it is. Empty
// for a character without readings.
std::vector<std::string_view> Readings(char32_t r);

}  // namespace larkspire::pinyin

#pragma once

// Matching list labels against what the user typed, so that Chinese labels
// can be found from Latin input.

#include <string_view>

namespace larkspire::pinyin {

// Whether text matches query: as a case-insensitive substring, as a
// substring once blanks and apostrophes are ignored, or character by
// character, where a Han character may be typed as itself, as any of its
// pinyin readings, as a reading's first letter or as "zh", "ch" or "sh",
// where blanks and punctuation of the text are skipped, and where the last
// character may be typed in part. "zg", "zhongg" and "中g" all match
// "中国"; a blank query matches everything. Safe to call from any thread.
bool Match(std::string_view text, std::string_view query);

}  // namespace larkspire::pinyin

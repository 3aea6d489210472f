/*
 * Turns sizes, instants, key hints and code points into the short texts and widths that screens
 * draw. The time functions take the zone as a function pointer and share one conversion to local
 * calendar fields, which is what makes "yesterday" and the year depend on the shown zone. The two
 * key functions scan their input once from left to right, and the cell count decodes UTF-8 and
 * asks the wide-character table about each valid character other than a tab. No state is kept
 * between calls.
 */
#include "views/framework/format.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "base/strings.h"
#include "locales/catalog_gen.h"

namespace larkspire::views {
namespace {

constexpr std::string_view kNoTime = "\u2014";

// The local calendar fields of an instant.
struct Civil {
  int year;
  unsigned month, day, hour, minute;
  std::chrono::sys_days date;
};

// Adds the zone's offset to the Unix seconds and reads the sum as if it were UTC, so the chrono
// calendar types give local fields. At -5 h, 2026-01-01 03:00 UTC becomes 2025-12-31 22:00.
Civil civilOf(const base::Time& t, ZoneFunc zone) {
  using namespace std::chrono;
  const int64_t local = t.Unix() + zone(t);
  const sys_seconds secs{seconds{local}};
  // Rounds down, not toward zero, so an instant before 1970 still falls on its own day with a time
  // of day that is not negative.
  const sys_days date = floor<days>(secs);
  const year_month_day ymd{date};
  const hh_mm_ss hms{secs - date};
  return {static_cast<int>(ymd.year()),
          static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()),
          static_cast<unsigned>(hms.hours().count()),
          static_cast<unsigned>(hms.minutes().count()),
          date};
}

// The remainders keep the output at five characters, which fits the buffer whatever is passed.
std::string twoDigits(unsigned a, char sep, unsigned b) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02u%c%02u", a % 100, sep, b % 100);
  return buf;
}

}  // namespace

int32_t localZone(const base::Time& t) {
  return t.Local().OffsetSeconds();
}

std::string_view textHead(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  // text[end] is the first byte to be cut off. While it is a UTF-8 continuation byte the cut would
  // split a character, so the end moves back: "a中" with max 3 steps from 3 to 1 and gives "a". The
  // result points into the caller's text and lives no longer than it.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string formatBytes(int64_t n) {
  // Negative counts also end here and print as plain bytes.
  if (n < 1024) return std::to_string(n) + " B";
  static constexpr std::array<const char*, 3> units = {"KB", "MB", "GB"};
  double value = static_cast<double>(n) / 1024;
  char buf[48];
  // Each failed test divides once more, so value is already in the next unit. For 2.5 GB it goes
  // 2621440, 2560, 2.5 and stops at "GB"; a value that passes all three is in TB, the last unit,
  // and may exceed 1024.
  for (const char* unit : units) {
    if (value < 1024) {
      std::snprintf(buf, sizeof buf, "%.1f %s", value, unit);
      return buf;
    }
    value /= 1024;
  }
  std::snprintf(buf, sizeof buf, "%.1f TB", value);
  return buf;
}

std::string formatTime(const base::Time& t, ZoneFunc zone) {
  if (t.IsZero()) return std::string(kNoTime);
  const Civil c = civilOf(t, zone);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u", c.year, c.month, c.day, c.hour,
                c.minute);
  return buf;
}

std::string formatRelativeTime(const base::Time& t, const base::Time& now, ZoneFunc zone) {
  using namespace std::chrono;
  if (t.IsZero()) return std::string(kNoTime);
  const auto age = now.Sub(t);
  // A future time has a negative age and so stops here. The order of the tests matters, since each
  // one relies on the shorter ages being gone.
  if (age < minutes(1)) return locales::TimeJustNow();
  if (age < hours(1)) {
    return locales::TimeMinutesAgo(std::to_string(duration_cast<minutes>(age).count()));
  }
  // Tested before the calendar day, so 23:00 seen at 01:00 is two hours ago, not yesterday.
  if (age < hours(24)) {
    return locales::TimeHoursAgo(std::to_string(duration_cast<hours>(age).count()));
  }
  const Civil c = civilOf(t, zone);
  // Compares whole dates, not hours, and subtracting a day from sys_days crosses month and year
  // ends correctly.
  if (c.date == civilOf(now, zone).date - days(1)) {
    return locales::TimeYesterday(twoDigits(c.hour, ':', c.minute));
  }
  if (age >= days(7)) {
    // A date of another year says which: "03-15" alone reads as this year's.
    if (c.year != civilOf(now, zone).year) return formatTime(t, zone);
    return twoDigits(c.month, '-', c.day) + " " + twoDigits(c.hour, ':', c.minute);
  }
  // Ages here run from one day to just under seven. One day is possible: 30 hours can cross two
  // midnights, which rules out yesterday.
  return locales::TimeDaysAgo(std::to_string(duration_cast<days>(age).count()));
}

std::string formatRelativeTime(const base::Time& t) {
  return formatRelativeTime(t, base::Time::Now(), localZone);
}

std::string lastCheckText(const base::Time& t, ZoneFunc zone) {
  if (t.IsZero()) return locales::SettingsNever();
  return formatTime(t, zone);
}

std::string_view runningSystem() {
#if defined(__APPLE__)
  return "darwin";
#elif defined(_WIN32)
  return "windows";
#else
  return "linux";
#endif
}

std::string shortcutFor(std::string_view system, const std::vector<std::string>& keys) {
  // Joining first lets a single scan translate a key that holds several symbols, such as "⌘⇧".
  const std::string joined = base::Join(keys, "+");
  if (system == "darwin") return joined;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> words = {{
      {"\u2318", "Ctrl"},
      {"\u21e7", "Shift"},
      {"\u2325", "Alt"},
      {"\u23ce", "Enter"},
      {"\u232b", "Backspace"},
      {"\u238b", "Esc"},
  }};
  // One pass, so a replacement is never looked at again.
  std::string out;
  out.reserve(joined.size() + 16);
  for (size_t i = 0; i < joined.size();) {
    bool replaced = false;
    for (const auto& [symbol, word] : words) {
      // substr shortens itself near the end, so the comparison never reads past the text.
      if (std::string_view(joined).substr(i, symbol.size()) == symbol) {
        out += word;
        i += symbol.size();
        replaced = true;
        break;
      }
    }
    // Copies one byte. Other multi-byte characters still come through whole, because a symbol's
    // first byte cannot occur inside another character.
    if (!replaced) out += joined[i++];
  }
  return out;
}

std::string withSystemKeys(std::string_view system, std::string_view text) {
  static constexpr std::array<std::string_view, 2> spellings = {"Cmd/Ctrl", "CmdOrCtrl"};
  // Worked out once per call: "⌘" for "darwin", "Ctrl" for the rest. "Cmd/Ctrl+K" then loses its
  // first eight bytes to it and keeps "+K".
  const std::string command = shortcutFor(system, {"\u2318"});
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    for (std::string_view spelling : spellings) {
      if (text.substr(i, spelling.size()) == spelling) {
        out += command;
        i += spelling.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += text[i++];
  }
  return out;
}

int displayCells(std::string_view text) {
  int cells = 0;
  for (size_t i = 0; i < text.size();) {
    const base::DecodedRune r = base::DecodeRune(text, i);
    i += r.size;
    if (r.invalid()) {
      cells += 1;
    } else if (r.rune == U'\t') {
      // A tab is a flat 8, not the distance to the next tab stop, so "a\tb" takes 10 cells.
      cells += 8;
    } else {
      cells += wideRune(r.rune) ? 2 : 1;
    }
  }
  return cells;
}

bool wideRune(char32_t c) {
  static constexpr std::array<std::pair<char32_t, char32_t>, 12> ranges = {{
      {0x1100, 0x115F},    // Hangul Jamo initial consonants
      {0x2329, 0x232A},    // angle brackets
      {0x2E80, 0xA4CF},    // CJK radicals to Yi (U+303F excepted below)
      {0xAC00, 0xD7A3},    // Hangul syllables
      {0xF900, 0xFAFF},    // CJK compatibility ideographs
      {0xFE10, 0xFE19},    // vertical forms
      {0xFE30, 0xFE6F},    // CJK compatibility and small forms
      {0xFF00, 0xFF60},    // full-width forms
      {0xFFE0, 0xFFE6},    // full-width signs
      {0x1F300, 0x1F64F},  // pictographs and emoticons
      {0x1F900, 0x1F9FF},  // supplemental pictographs
      {0x20000, 0x3FFFD},  // CJK extension planes
  }};
  // Must come before the scan, as this code point lies inside the 0x2E80 to 0xA4CF range.
  if (c == 0x303F) return false;  // the half-fill space is narrow
  for (const auto& [lo, hi] : ranges) {
    // Both ends are inclusive, and a new range has to go in at its sorted place or this early exit
    // would skip it. 0x1F650 passes the range ending at 0x1F64F and stops here at 0x1F900.
    if (c < lo) return false;  // sorted: no later range can hold it
    if (c <= hi) return true;
  }
  return false;
}

}  // namespace larkspire::views

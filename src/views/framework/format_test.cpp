/*
 * Checks the formatters mostly at the values where their answer changes: unit limits, age limits,
 * date changes, and the ends of the wide-character ranges. Times are parsed from RFC 3339 text and
 * shown through fixed-offset zone functions, so the results depend on neither the clock nor the
 * zone of the machine. Expected relative times are built from the same catalogue functions the
 * code calls, so the tests pin the chosen rule and its number, not the wording of a locale.
 */
#include "views/framework/format.h"

#include <gtest/gtest.h>

#include "locales/catalog_gen.h"
#include "testing/matchers.h"

namespace larkspire::views {
namespace {

using ::larkspire::testing::IsOk;

// The zone functions match ZoneFunc and ignore the instant, so there is no daylight saving.
// Offsets are seconds east of UTC, which makes New York's negative.
int32_t utc(const base::Time&) {
  return 0;
}
int32_t shanghai(const base::Time&) {
  return 8 * 3600;
}
int32_t newYork(const base::Time&) {
  return -5 * 3600;
}

base::Time at(std::string_view rfc3339) {
  auto t = base::Time::ParseRFC3339(rfc3339);
  // EXPECT and not ASSERT, because GoogleTest's fatal assertions can only be used in functions
  // returning void. After a failed parse the zero time is returned and the test goes on, already
  // marked as failed.
  EXPECT_THAT(t, IsOk()) << rfc3339;
  return t.has_value() ? *t : base::Time();
}

// One byte under a limit stays in the smaller unit: MB - 1 is 1023.999 KB, which one decimal
// rounds to "1024.0 KB". The last case shows that nothing follows TB.
TEST(FormatBytes, UnitBoundaries) {
  constexpr int64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB;
  struct Case {
    int64_t n;
    const char* want;
  } cases[] = {
      {-5, "-5 B"},           {0, "0 B"},
      {1023, "1023 B"},       {1024, "1.0 KB"},
      {1536, "1.5 KB"},       {MB - 1, "1024.0 KB"},
      {MB, "1.0 MB"},         {GB - 1, "1024.0 MB"},
      {GB, "1.0 GB"},         {GB * 5 / 2, "2.5 GB"},
      {TB - 1, "1024.0 GB"},  {TB, "1.0 TB"},
      {TB * KB, "1024.0 TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatBytes(c.n), c.want) << c.n;
}

TEST(FormatTime, LocalDateAndClockInTheZone) {
  const base::Time t = at("2026-03-05T07:08:59Z");
  // The 59 seconds are dropped, not rounded up to 07:09.
  EXPECT_EQ(formatTime(t, utc), "2026-03-05 07:08");
  EXPECT_EQ(formatTime(t, shanghai), "2026-03-05 15:08");
  EXPECT_EQ(formatTime(t, newYork), "2026-03-05 02:08");
  // The offset takes the instant back over midnight, and day, month and year all have to follow.
  EXPECT_EQ(formatTime(at("2026-01-01T03:00:00Z"), newYork), "2025-12-31 22:00");
}

// A zone eight hours ahead is passed on purpose: the zero check has to come before the offset is
// applied, or a date would be printed. The last line shows that a set time goes through
// formatTime.
TEST(FormatTime, ZeroTimeIsADash) {
  EXPECT_EQ(formatTime(base::Time(), shanghai), "\u2014");
  EXPECT_EQ(formatRelativeTime(base::Time(), at("2026-03-05T07:08:00Z"), shanghai), "\u2014");
  EXPECT_EQ(lastCheckText(base::Time(), shanghai), locales::SettingsNever());
  EXPECT_EQ(lastCheckText(at("2026-03-05T07:08:00Z"), utc), "2026-03-05 07:08");
}

// The cases come in pairs around each limit: 59 seconds against 60, 59 minutes 59 seconds against
// 61 minutes, and one second short of seven days against exactly seven. The second case lies ten
// minutes in the future. The sixth is on yesterday's date but only 23 hours 59 minutes old, so the
// hours rule takes it first.
TEST(FormatRelativeTime, FirstMatchingRuleWins) {
  struct Case {
    const char* now;
    const char* t;
    std::string want;
  } cases[] = {
      {"2026-03-15T10:00:00+08:00", "2026-03-15T09:59:01+08:00", locales::TimeJustNow()},
      {"2026-03-15T10:00:00+08:00", "2026-03-15T10:10:00+08:00", locales::TimeJustNow()},
      {"2026-03-15T10:00:00+08:00", "2026-03-15T09:59:00+08:00", locales::TimeMinutesAgo("1")},
      {"2026-03-15T10:00:00+08:00", "2026-03-15T09:00:01+08:00", locales::TimeMinutesAgo("59")},
      {"2026-03-15T10:00:00+08:00", "2026-03-15T08:59:00+08:00", locales::TimeHoursAgo("1")},
      {"2026-03-15T10:00:00+08:00", "2026-03-14T10:01:00+08:00", locales::TimeHoursAgo("23")},
      // 30 hours back lands on yesterday's date, or on the day before it
      {"2026-03-15T10:00:00+08:00", "2026-03-14T04:05:00+08:00", locales::TimeYesterday("04:05")},
      {"2026-03-15T02:00:00+08:00", "2026-03-13T20:00:00+08:00", locales::TimeDaysAgo("1")},
      {"2026-03-15T10:00:00+08:00", "2026-03-08T10:00:01+08:00", locales::TimeDaysAgo("6")},
      // a week or more: month and day, with the year when it is another one
      // (in the shown zone: 16:30 UTC on New Year's Eve is already next year)
      {"2026-03-15T10:00:00+08:00", "2026-03-08T10:00:00+08:00", "03-08 10:00"},
      {"2026-03-15T10:00:00+08:00", "2026-02-03T21:30:00+08:00", "02-03 21:30"},
      {"2026-03-15T10:00:00+08:00", "2025-03-15T10:00:00+08:00", "2025-03-15 10:00"},
      {"2026-03-15T10:00:00+08:00", "2025-12-31T16:30:00Z", "01-01 00:30"},
      {"2026-03-15T10:00:00+08:00", "2025-12-31T15:30:00Z", "2025-12-31 23:30"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatRelativeTime(at(c.t), at(c.now), shanghai), c.want) << c.now << " " << c.t;
  }
}

TEST(FormatRelativeTime, YesterdayIsJudgedInTheShownZone) {
  // 02:00 in Shanghai is 18:00 of the previous day in UTC.
  const base::Time now = at("2026-03-15T02:00:00+08:00");
  const base::Time t = at("2026-03-13T20:00:00+08:00");
  // Both calls see the same 30 hours. In Shanghai the dates are the 13th and the 15th, so it is a
  // day ago; in UTC they are the 13th at 12:00 and the 14th, so it is yesterday.
  EXPECT_EQ(formatRelativeTime(t, now, shanghai), locales::TimeDaysAgo("1"));
  EXPECT_EQ(formatRelativeTime(t, now, utc), locales::TimeYesterday("12:00"));
}

TEST(ShortcutFor, WordsOffMacSymbolsOnMac) {
  EXPECT_EQ(shortcutFor("linux", {"\u21e7", "\u2318", "P"}), "Shift+Ctrl+P");
  EXPECT_EQ(shortcutFor("windows", {"\u2325", "\u23ce"}), "Alt+Enter");
  EXPECT_EQ(shortcutFor("linux", {"\u2318", "\u232b"}), "Ctrl+Backspace");
  EXPECT_EQ(shortcutFor("linux", {"\u238b"}), "Esc");
  // Symbols within one key get no "+" between them. The first plus sign is the separator and the
  // second is the key itself.
  EXPECT_EQ(shortcutFor("linux", {"\u2318\u21e7", "+"}), "CtrlShift++");
  EXPECT_EQ(shortcutFor("darwin", {"\u2318", "K"}), "\u2318+K");
  // The system name is compared exactly, so a capital D counts as another system and gets the
  // words.
  EXPECT_EQ(shortcutFor("Darwin", {"\u2318", "K"}), "Ctrl+K");
  EXPECT_EQ(shortcutFor("linux", {}), "");
#if defined(__linux__)
  // Guarded because runningSystem is fixed when the program is built, and this expected text would
  // be wrong on a Mac.
  EXPECT_EQ(shortcutFor(runningSystem(), {"\u2318", "\u21e7", "P"}), "Ctrl+Shift+P");
#endif
}

TEST(WithSystemKeys, NamesTheRunningSystemsCommandKey) {
  struct Case {
    std::string_view system, text, want;
  };
  // The Chinese sentence shows that multi-byte text around a spelling survives the byte-by-byte
  // copy, and the "Cmd alone" case that only the two full spellings are replaced.
  const Case cases[] = {
      {"linux", "Cmd/Ctrl+Shift+G back · Cmd/Ctrl+K palette", "Ctrl+Shift+G back · Ctrl+K palette"},
      {"windows", "Uses CmdOrCtrl syntax.", "Uses Ctrl syntax."},
      {"darwin", "Cmd/Ctrl+K", "\u2318+K"},
      {"linux", "使用 CmdOrCtrl 语法。", "使用 Ctrl 语法。"},
      {"linux", "Cmd alone and Ctrl alone", "Cmd alone and Ctrl alone"},
      {"linux", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withSystemKeys(c.system, c.text), c.want) << c.system << ": " << c.text;
  }
}

TEST(DisplayCells, TabsWideCombiningAndInvalidBytes) {
  struct Case {
    std::string text;
    int want;
  } cases[] = {
      {"", 0},
      {"\t", 8},
      {"a\tb", 10},
      {"\u4e2d\u6587", 4},  // 中文
      {"a\u4e2d", 3},
      {"\u303f", 1},                    // the half-fill space is narrow
      {"\u3000\u3040", 4},              // its neighbours are wide
      {"\uac00", 2},                    // Hangul syllable
      {"\U0001F600", 2},                // emoticon
      {"\U0001F650", 1},                // just past the emoticons
      {"e\u0301", 2},                   // a combining mark is a character of its own
      {"\uff21", 2},                    // full-width A
      {"a\xff", 2},                     // stray byte
      {std::string("\xe4\xb8", 2), 2},  // truncated 中: each byte on its own
      {"\xed\xa0\x80", 3},              // an encoded surrogate is three bad bytes
  };
  // The malformed cases fix how decoding resumes: a bad byte counts one cell and the next byte is
  // tried afresh, so the two bytes of a cut-off character give 2 and not 1.
  for (const auto& c : cases) EXPECT_EQ(displayCells(c.text), c.want) << c.text;
}

// Repeats the table from format.cpp, so a changed limit there fails here until both agree. Testing
// one below and one above each range works only while no two ranges touch; joining or adding
// neighbours means adapting this loop.
TEST(WideRune, ExactRangeEnds) {
  const std::pair<char32_t, char32_t> ranges[] = {
      {0x1100, 0x115F}, {0x2329, 0x232A},   {0x2E80, 0xA4CF},   {0xAC00, 0xD7A3},
      {0xF900, 0xFAFF}, {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},
      {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF}, {0x20000, 0x3FFFD},
  };
  for (const auto& [lo, hi] : ranges) {
    // The cast makes a failure print a hexadecimal number, since C++20 streams do not accept
    // char32_t.
    EXPECT_FALSE(wideRune(lo - 1)) << std::hex << uint32_t(lo - 1);
    EXPECT_TRUE(wideRune(lo)) << std::hex << uint32_t(lo);
    EXPECT_TRUE(wideRune(hi)) << std::hex << uint32_t(hi);
    EXPECT_FALSE(wideRune(hi + 1)) << std::hex << uint32_t(hi + 1);
  }
  // The narrow exception sits in the middle of a range, out of reach of the loop above, so it is
  // checked along with its two wide neighbours.
  EXPECT_FALSE(wideRune(0x303F));
  EXPECT_TRUE(wideRune(0x303E));
  EXPECT_TRUE(wideRune(0x3040));
  // The highest Unicode code point lies past the last range, so the scan runs to its end and falls
  // through to false.
  EXPECT_FALSE(wideRune(0x10FFFF));
}

}  // namespace
}  // namespace larkspire::views

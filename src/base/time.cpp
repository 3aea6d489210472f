/*
 * Holds an instant as Unix seconds plus nanoseconds from 0 to 999,999,999, with a UTC offset that
 * changes only how it is shown. Printing adds the offset and splits the sum into calendar fields
 * through Civil and CivilFromSeconds. ParseRFC3339 goes the other way through DaysFromCivil and
 * subtracts the offset. FromUnix and Add restore the nanosecond range, which the formatting and
 * the conversions rely on.
 */
#include "base/time.h"

#include <fmt/format.h>

#include <ctime>
#include <iterator>
#include <limits>
#include <ostream>

#include "base/strings.h"

namespace larkspire::base {
namespace {

constexpr int64_t kNanosPerSecond = 1'000'000'000;
constexpr int64_t kSecondsPerDay = 86'400;

// Calendar fields of an instant at some offset.
struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
};

// Division in C++ rounds toward zero, which would put times before 1970 on the wrong day. For -1
// second, -1 / 86400 is 0 but the floor is -1, giving the last second of 1969-12-31.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil); exact for any year, not just the ones std::chrono::year
// can hold.
int64_t DaysFromCivil(int64_t year, int month, int day) {
  // January and February count toward the previous year, so a leap day is the last day of its
  // shifted year and moves no other month.
  year -= month <= 2;
  const int64_t era = FloorDiv(year, 400);
  const int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 31 for April,
  // 306 for January.
  const int64_t day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146,097 days. For 1970-01-01 the shifted year is 1969, era 4 and year
  // 369 of it; 584,388 + 135,080 - 719,468 gives 0.
  return era * 146'097 + day_of_era - 719'468;
}

// The inverse of DaysFromCivil, plus the time of day.
CivilTime CivilFromSeconds(int64_t seconds) {
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t second_of_day = seconds - days * kSecondsPerDay;

  const int64_t shifted = days + 719'468;  // counted from 0000-03-01
  const int64_t era = FloorDiv(shifted, 146'097);
  const int64_t day_of_era = shifted - era * 146'097;
  // Takes out the leap days before dividing by 365. The last term matters on the final day of an
  // era: 146,096 - 100 + 4 - 1 is 145,999, which gives year 399, where 146,000 would give 400.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula above: day 306 gives month 10, which is January, and 306 - 306 + 1
  // gives day 1.
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1);
  const int month =
      static_cast<int>(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  return {.year = year_of_era + era * 400 + (month <= 2),
          .month = month,
          .day = day,
          .hour = static_cast<int>(second_of_day / 3600),
          .minute = static_cast<int>(second_of_day / 60 % 60),
          .second = static_cast<int>(second_of_day % 60)};
}

CivilTime Civil(const Time& t) {
  return CivilFromSeconds(t.Unix() + t.OffsetSeconds());
}

bool IsLeapYear(int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as it indexes the table.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// At least four digits, with a sign in front when negative, as Go prints it.
std::string FormatYear(int64_t year) {
  // The sign is written apart because a width of four would count it: -5 becomes -0005, not -005.
  return year < 0 ? fmt::format("-{:04}", -year) : fmt::format("{:04}", year);
}

// Go's integer arithmetic wraps; the conversion from __int128 is modular.
int64_t Wrap(__int128 value) {
  return static_cast<int64_t>(value);
}

// Nanoseconds in 64 bits reach only about 292 years from 1970, so the total is kept in 128 bits.
__int128 TotalNanos(const Time& t) {
  return static_cast<__int128>(t.Unix()) * kNanosPerSecond + t.Nanosecond();
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal value of s[pos, pos + count), which the caller has checked to
// be digits.
int Number(std::string_view s, std::size_t pos, std::size_t count) {
  int value = 0;
  // Up to nine digits fit in an int, and no caller passes more.
  for (char c : s.substr(pos, count)) value = value * 10 + (c - '0');
  return value;
}

// 'd' stands for a digit; every other character must match itself.
bool MatchesPattern(std::string_view s, std::string_view pattern) {
  // Matches a prefix only: text after the pattern is accepted, so a caller that wants an exact
  // match must check the length too.
  if (s.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == 'd' ? !IsDigit(s[i]) : s[i] != pattern[i]) return false;
  }
  return true;
}

std::unexpected<Err> ParseError(std::string_view text, std::string_view reason) {
  return Fail(Errorf("parsing time {}: {}", Quote(text), reason));
}

}  // namespace

Time Time::Now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return FromUnixNano(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count())
      .Local();
}

Time Time::FromUnix(int64_t sec, int64_t nsec) {
  // The remainder takes the sign of nsec and is moved into range by borrowing a second:
  // FromUnix(0, -1) gives second -1 and 999,999,999 nanoseconds.
  sec += nsec / kNanosPerSecond;
  nsec %= kNanosPerSecond;
  if (nsec < 0) {
    --sec;
    nsec += kNanosPerSecond;
  }
  return Time(sec, static_cast<int32_t>(nsec), 0);
}

Time Time::FromUnixMilli(int64_t msec) {
  // For -1 the quotient is 0 and the remainder -1, so FromUnix gets -1,000,000 nanoseconds and
  // does the borrowing.
  return FromUnix(msec / 1000, msec % 1000 * 1'000'000);
}

Time Time::FromUnixNano(int64_t nsec) {
  return FromUnix(0, nsec);
}

int64_t Time::UnixMilli() const {
  // Nanoseconds count upward from sec_ even before 1970: second -1 with 999,000,000 gives -1000 +
  // 999, which is -1.
  return Wrap(static_cast<__int128>(sec_) * 1000 + nsec_ / 1'000'000);
}

int64_t Time::UnixNano() const {
  return Wrap(TotalNanos(*this));
}

Time Time::Local() const {
  const std::time_t t = static_cast<std::time_t>(sec_);
  std::tm local{};
  // Past what the C library can convert: show the instant in UTC.
  if (localtime_r(&t, &local) == nullptr) return UTC();
  // tm_gmtoff is the offset in force at this instant, summer time included. It is stored as a
  // plain number, so a later Add keeps it even across a clock change.
  return In(static_cast<int32_t>(local.tm_gmtoff));
}

Time Time::In(int32_t offset_seconds) const {
  return Time(sec_, nsec_, offset_seconds);
}

Time Time::Add(std::chrono::nanoseconds d) const {
  // Splitting d first keeps the nanosecond sum between -999,999,999 and 1,999,999,998, so one
  // carry or borrow is enough.
  int64_t sec = sec_ + d.count() / kNanosPerSecond;
  int64_t nsec = nsec_ + d.count() % kNanosPerSecond;
  if (nsec >= kNanosPerSecond) {
    ++sec;
    nsec -= kNanosPerSecond;
  } else if (nsec < 0) {
    --sec;
    nsec += kNanosPerSecond;
  }
  return Time(sec, static_cast<int32_t>(nsec), offset_);
}

std::chrono::nanoseconds Time::Sub(const Time& other) const {
  using Limits = std::numeric_limits<int64_t>;
  const __int128 diff = TotalNanos(*this) - TotalNanos(other);
  // A difference too large for 64 bits stops at the limit, whereas UnixNano wraps.
  if (diff > Limits::max()) return std::chrono::nanoseconds(Limits::max());
  if (diff < Limits::min()) return std::chrono::nanoseconds(Limits::min());
  return std::chrono::nanoseconds(static_cast<int64_t>(diff));
}

std::string Time::RFC3339Nano() const {
  const CivilTime c = Civil(*this);
  std::string out = fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}", FormatYear(c.year), c.month,
                                c.day, c.hour, c.minute, c.second);
  if (nsec_ != 0) {
    std::string fraction = fmt::format("{:09}", nsec_);
    // Drops trailing zeros: 120,000,000 prints as .12. As nsec_ is not 0 here, a digit is always
    // left.
    fraction.erase(fraction.find_last_not_of('0') + 1);
    out += '.';
    out += fraction;
  }
  if (offset_ == 0) {
    out += 'Z';
  } else {
    // Like Go, whole minutes only: seconds of an odd historical offset are dropped.
    const int32_t minutes = offset_ / 60;
    // The sign is printed apart from the size, so -19,800 seconds becomes -05:30. An offset
    // shorter than a minute prints as +00:00 and not Z, because the test above looks at the
    // seconds.
    const int32_t magnitude = minutes < 0 ? -minutes : minutes;
    fmt::format_to(std::back_inserter(out), "{}{:02}:{:02}", minutes < 0 ? '-' : '+',
                   magnitude / 60, magnitude % 60);
  }
  return out;
}

std::string Time::FileStamp() const {
  const CivilTime c = Civil(*this);
  // Neither offset nor fraction is in the stamp, so two instants within one second get the same
  // text; the colons of RFC 3339 are left out too.
  return fmt::format("{}{:02}{:02}-{:02}{:02}{:02}", FormatYear(c.year), c.month, c.day, c.hour,
                     c.minute, c.second);
}

std::string Time::FileStampMillis() const {
  // Cuts the fraction to milliseconds without rounding, so 999,999,999 gives .999 and never runs
  // into the next second.
  return fmt::format("{}.{:03}", FileStamp(), nsec_ / 1'000'000);
}

Result<Time> Time::ParseRFC3339(std::string_view text) {
  constexpr std::string_view kDateTime = "dddd-dd-ddTdd:dd:dd";
  // Once this matches, the first 19 characters have digits wherever Number reads below.
  if (!MatchesPattern(text, kDateTime)) {
    return ParseError(text, "not of the form YYYY-MM-DDTHH:MM:SS");
  }
  const int year = Number(text, 0, 4);
  const int month = Number(text, 5, 2);
  const int day = Number(text, 8, 2);
  const int hour = Number(text, 11, 2);
  const int minute = Number(text, 14, 2);
  const int second = Number(text, 17, 2);
  // Must precede the day check, as DaysInMonth uses the month as an index.
  if (month < 1 || month > 12) return ParseError(text, "month out of range");
  if (day < 1 || day > DaysInMonth(year, month)) return ParseError(text, "day out of range");
  if (hour > 23) return ParseError(text, "hour out of range");
  if (minute > 59) return ParseError(text, "minute out of range");
  // A leap second written as 60 is refused.
  if (second > 59) return ParseError(text, "second out of range");

  std::size_t pos = kDateTime.size();
  int32_t nsec = 0;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    std::size_t digits = 0;
    while (pos + digits < text.size() && IsDigit(text[pos + digits])) ++digits;
    if (digits == 0) return ParseError(text, "missing fractional second digits");
    // Nine digits are the finest the nanosecond field can hold, and the most Number can read
    // without overflow.
    if (digits > 9) return ParseError(text, "more than 9 fractional second digits");
    nsec = Number(text, pos, digits);
    // Scales to nanoseconds: .5 is read as 5 and multiplied by ten eight times, giving
    // 500,000,000.
    for (std::size_t i = digits; i < 9; ++i) nsec *= 10;
    pos += digits;
  }

  const std::string_view zone = text.substr(pos);
  int32_t offset = 0;
  if (zone.empty()) return ParseError(text, "missing time zone offset");
  if (zone != "Z") {
    // The length is checked as well because MatchesPattern would let +02:00 pass with more text
    // behind it.
    if (zone.size() != 6 || !(MatchesPattern(zone, "+dd:dd") || MatchesPattern(zone, "-dd:dd"))) {
      return ParseError(text, "bad time zone offset");
    }
    const int zone_hours = Number(zone, 1, 2);
    const int zone_minutes = Number(zone, 4, 2);
    if (zone_hours > 23) return ParseError(text, "time zone offset hour out of range");
    if (zone_minutes > 59) return ParseError(text, "time zone offset minute out of range");
    offset = (zone_hours * 60 + zone_minutes) * 60;
    if (zone[0] == '-') offset = -offset;
  }

  const int64_t local_seconds =
      DaysFromCivil(year, month, day) * kSecondsPerDay + hour * 3600 + minute * 60 + second;
  // The text gives local time, so the offset is subtracted: 01:00:00+02:00 is 23:00:00 UTC on the
  // day before.
  return Time(local_seconds - offset, nsec, offset);
}

// GoogleTest finds this overload by its name and argument type, and failed comparisons then show a
// readable time.
void PrintTo(const Time& t, std::ostream* os) {
  *os << t.RFC3339Nano();
}

}  // namespace larkspire::base

#include "base/time.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "testing/matchers.h"

namespace larkspire::base {
namespace {

using ::larkspire::testing::IsOk;

using std::chrono::hours;
using std::chrono::nanoseconds;

constexpr int64_t kZeroUnix = -62'135'596'800;

Time MustParse(std::string_view text) {
  Result<Time> t = Time::ParseRFC3339(text);
  EXPECT_THAT(t, IsOk());
  return t.value_or(Time());
}

// Sets TZ for one scope and puts the previous value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

TEST(TimeTest, ZeroTime) {
  const Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Unix(), kZeroUnix);
  EXPECT_EQ(zero.Nanosecond(), 0);
  EXPECT_EQ(zero.OffsetSeconds(), 0);
  EXPECT_EQ(zero.RFC3339Nano(), "0001-01-01T00:00:00Z");
  EXPECT_EQ(zero.UnixMilli(), kZeroUnix * 1000);

  EXPECT_TRUE(MustParse("0001-01-01T00:00:00Z").IsZero());
  EXPECT_TRUE(MustParse("0001-01-01T01:30:00+01:30").IsZero());
  EXPECT_TRUE(zero.In(-7 * 3600).IsZero());
  EXPECT_TRUE(zero.Local().IsZero());

  EXPECT_FALSE(zero.Add(nanoseconds(1)).IsZero());
  EXPECT_FALSE(Time::FromUnix(0, 0).IsZero());
  EXPECT_FALSE(Time::Now().IsZero());
}

TEST(TimeTest, RFC3339RoundTrip) {
  struct Case {
    std::string input;
    std::string canonical;
    int64_t unix;
    int32_t nanosecond;
    int32_t offset;
  };
  const std::vector<Case> cases = {
      {"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z", 0, 0, 0},
      {"2006-01-02T15:04:05.999999999-07:00", "2006-01-02T15:04:05.999999999-07:00", 1136239445,
       999'999'999, -7 * 3600},
      {"2006-01-02T15:04:05.120000000+05:30", "2006-01-02T15:04:05.12+05:30", 1136194445,
       120'000'000, 5 * 3600 + 1800},
      {"2006-01-02T15:04:05.000000000+05:30", "2006-01-02T15:04:05+05:30", 1136194445, 0,
       5 * 3600 + 1800},
      {"2024-02-29T23:59:59,5Z", "2024-02-29T23:59:59.5Z", 1709251199, 500'000'000, 0},
      {"2000-02-29T12:00:00-00:30", "2000-02-29T12:00:00-00:30", 951827400, 0, -1800},
      {"2000-02-29T12:00:00+00:00", "2000-02-29T12:00:00Z", 951825600, 0, 0},
      {"1600-02-29T00:00:00.000001Z", "1600-02-29T00:00:00.000001Z", -11670998400, 1000, 0},
      {"1969-12-31T23:59:59.9Z", "1969-12-31T23:59:59.9Z", -1, 900'000'000, 0},
      {"9999-12-31T23:59:59.000000001Z", "9999-12-31T23:59:59.000000001Z", 253402300799, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Time t = MustParse(c.input);
    EXPECT_EQ(t.Unix(), c.unix);
    EXPECT_EQ(t.Nanosecond(), c.nanosecond);
    EXPECT_EQ(t.OffsetSeconds(), c.offset);
    EXPECT_EQ(t.RFC3339Nano(), c.canonical);

    const Time again = MustParse(c.canonical);
    EXPECT_EQ(again, t);
    EXPECT_EQ(again.OffsetSeconds(), t.OffsetSeconds());
  }
}

TEST(TimeTest, EveryYearRoundTripsAcrossFebruary) {
  for (int year = 1; year <= 9999; ++year) {
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    const std::string feb28 = fmt::format("{:04}-02-28T23:59:59.5Z", year);
    SCOPED_TRACE(feb28);
    const Time t = MustParse(feb28);
    ASSERT_EQ(t.RFC3339Nano(), feb28);
    const std::string next_day =
        fmt::format("{:04}-{}T23:59:59.5Z", year, leap ? "02-29" : "03-01");
    ASSERT_EQ(t.Add(hours(24)).RFC3339Nano(), next_day);
    ASSERT_EQ(Time::ParseRFC3339(fmt::format("{:04}-02-29T00:00:00Z", year)).has_value(), leap);
  }
}

TEST(TimeTest, ParseErrors) {
  struct Case {
    std::string input;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"", "not of the form YYYY-MM-DDTHH:MM:SS"},
      {"2006-01-02", "not of the form YYYY-MM-DDTHH:MM:SS"},
      {"2006-01-02 15:04:05Z", "not of the form YYYY-MM-DDTHH:MM:SS"},
      {"2006-01-02t15:04:05Z", "not of the form YYYY-MM-DDTHH:MM:SS"},
      {"2006-1-02T15:04:05Z", "not of the form YYYY-MM-DDTHH:MM:SS"},
      {"2006-13-02T15:04:05Z", "month out of range"},
      {"2006-00-02T15:04:05Z", "month out of range"},
      {"2006-02-30T15:04:05Z", "day out of range"},
      {"2023-02-29T15:04:05Z", "day out of range"},
      {"1900-02-29T15:04:05Z", "day out of range"},
      {"2006-04-31T15:04:05Z", "day out of range"},
      {"2006-01-00T15:04:05Z", "day out of range"},
      {"2006-01-02T24:00:00Z", "hour out of range"},
      {"2006-01-02T15:60:05Z", "minute out of range"},
      {"2006-12-31T23:59:60Z", "second out of range"},
      {"2006-01-02T15:04:05", "missing time zone offset"},
      {"2006-01-02T15:04:05.123", "missing time zone offset"},
      {"2006-01-02T15:04:05.Z", "missing fractional second digits"},
      {"2006-01-02T15:04:05.1234567890Z", "more than 9 fractional second digits"},
      {"2006-01-02T15:04:05z", "bad time zone offset"},
      {"2006-01-02T15:04:05Z ", "bad time zone offset"},
      {"2006-01-02T15:04:05+0700", "bad time zone offset"},
      {"2006-01-02T15:04:05+07:00:00", "bad time zone offset"},
      {"2006-01-02T15:04:05+24:00", "time zone offset hour out of range"},
      {"2006-01-02T15:04:05-07:60", "time zone offset minute out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const Result<Time> t = Time::ParseRFC3339(c.input);
    ASSERT_FALSE(t.has_value());
    EXPECT_EQ(t.error().what(), fmt::format("parsing time \"{}\": {}", c.input, c.reason));
  }
}

TEST(TimeTest, ParseErrorQuotesTheInput) {
  const Result<Time> t = Time::ParseRFC3339("\xff\n");
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().what(), "parsing time \"\\xff\\n\": not of the form YYYY-MM-DDTHH:MM:SS");
}

TEST(TimeTest, UnixConversions) {
  struct Case {
    std::string name;
    Time t;
    int64_t unix;
    int32_t nanosecond;
    int64_t unix_milli;
    int64_t unix_nano;
  };
  const std::vector<Case> cases = {
      {"milli 0", Time::FromUnixMilli(0), 0, 0, 0, 0},
      {"milli -1", Time::FromUnixMilli(-1), -1, 999'000'000, -1, -1'000'000},
      {"milli -1001", Time::FromUnixMilli(-1001), -2, 999'000'000, -1001, -1'001'000'000},
      {"milli 1700000000123", Time::FromUnixMilli(1'700'000'000'123), 1'700'000'000, 123'000'000,
       1'700'000'000'123, 1'700'000'000'123'000'000},
      {"nano -1", Time::FromUnixNano(-1), -1, 999'999'999, -1, -1},
      {"nano 1500000001", Time::FromUnixNano(1'500'000'001), 1, 500'000'001, 1500, 1'500'000'001},
      {"unix 1,-1", Time::FromUnix(1, -1), 0, 999'999'999, 999, 999'999'999},
      {"unix -2,2500000000", Time::FromUnix(-2, 2'500'000'000), 0, 500'000'000, 500, 500'000'000},
      {"unix -1,-1500000000", Time::FromUnix(-1, -1'500'000'000), -3, 500'000'000, -2500,
       -2'500'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.t.Unix(), c.unix);
    EXPECT_EQ(c.t.Nanosecond(), c.nanosecond);
    EXPECT_EQ(c.t.UnixMilli(), c.unix_milli);
    EXPECT_EQ(c.t.UnixNano(), c.unix_nano);
    EXPECT_EQ(c.t.OffsetSeconds(), 0);
  }
  EXPECT_EQ(Time::FromUnixMilli(-1).RFC3339Nano(), "1969-12-31T23:59:59.999Z");
}

TEST(TimeTest, OffsetChangesPresentationNotInstant) {
  const Time utc = MustParse("2006-01-02T15:04:05.5Z");
  const Time west = utc.In(-(3 * 3600 + 30 * 60));
  EXPECT_EQ(west.RFC3339Nano(), "2006-01-02T11:34:05.5-03:30");
  EXPECT_EQ(utc.In(14 * 3600).RFC3339Nano(), "2006-01-03T05:04:05.5+14:00");
  EXPECT_EQ(west.UTC().RFC3339Nano(), "2006-01-02T15:04:05.5Z");
  EXPECT_TRUE(west.Equal(utc));
  EXPECT_EQ(west, utc);
  EXPECT_EQ(west.Unix(), utc.Unix());

  const Time later = utc.Add(nanoseconds(1));
  EXPECT_LT(west, later);
  EXPECT_GT(later, west);
  EXPECT_NE(later, utc);
  EXPECT_FALSE(later.Equal(utc));
}

TEST(TimeTest, AddAndSub) {
  const Time t = Time::FromUnix(10, 900'000'000).In(3600);
  const Time later = t.Add(nanoseconds(200'000'000));
  EXPECT_EQ(later.Unix(), 11);
  EXPECT_EQ(later.Nanosecond(), 100'000'000);
  EXPECT_EQ(later.OffsetSeconds(), 3600);

  const Time earlier = t.Add(nanoseconds(-1'950'000'000));
  EXPECT_EQ(earlier.Unix(), 8);
  EXPECT_EQ(earlier.Nanosecond(), 950'000'000);

  EXPECT_EQ(later.Sub(t), nanoseconds(200'000'000));
  EXPECT_EQ(earlier.Sub(t), nanoseconds(-1'950'000'000));
  EXPECT_EQ(t.Sub(t.UTC()), nanoseconds(0));
  // The zero time is further from 1970 than nanoseconds can count.
  EXPECT_EQ(Time().Sub(Time::FromUnix(0, 0)), nanoseconds::min());
  EXPECT_EQ(Time::FromUnix(0, 0).Sub(Time()), nanoseconds::max());
}

TEST(TimeTest, FileStamps) {
  const Time t = MustParse("2024-03-05T07:08:09.0456Z");
  EXPECT_EQ(t.FileStamp(), "20240305-070809");
  EXPECT_EQ(t.FileStampMillis(), "20240305-070809.045");
  EXPECT_EQ(t.In(-8 * 3600).FileStamp(), "20240304-230809");
  EXPECT_EQ(Time().FileStampMillis(), "00010101-000000.000");
}

TEST(TimeTest, LocalUsesTheOffsetOfLocaltime) {
  for (int64_t unix : {kZeroUnix, int64_t{-1'234'567'890}, int64_t{0}, int64_t{1'700'000'000}}) {
    SCOPED_TRACE(unix);
    const std::time_t tt = static_cast<std::time_t>(unix);
    std::tm local{};
    ASSERT_NE(localtime_r(&tt, &local), nullptr);
    const Time t = Time::FromUnix(unix, 0).Local();
    EXPECT_EQ(t.OffsetSeconds(), local.tm_gmtoff);
    EXPECT_EQ(t.Unix(), unix);
  }
  const Time now = Time::Now();
  EXPECT_EQ(now.OffsetSeconds(), now.UTC().Local().OffsetSeconds());
}

TEST(TimeTest, LocalHonoursTZ) {
  struct Case {
    const char* tz;
    std::string want;
  };
  // POSIX zone strings, so no zone database is needed.
  const std::vector<Case> cases = {
      {"IST-5:30", "1970-01-01T05:30:00+05:30"},
      {"EST5", "1969-12-31T19:00:00-05:00"},
      {"UTC0", "1970-01-01T00:00:00Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tz);
    const ScopedTimeZone zone(c.tz);
    EXPECT_EQ(Time::FromUnix(0, 0).Local().RFC3339Nano(), c.want);
  }
}

}  // namespace
}  // namespace larkspire::base

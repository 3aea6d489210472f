#pragma once

// An instant with nanosecond precision and the UTC offset it is shown in,
// modelled on Go's time.Time.

#include <chrono>
#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/error.h"

namespace larkspire::base {

class Time {
 public:
  // The zero time, 0001-01-01T00:00:00Z.
  Time() = default;

  // The current time in the local zone.
  static Time Now();
  // Instants in UTC. FromUnix normalises nsec outside [0, 1e9) into sec.
  static Time FromUnix(int64_t sec, int64_t nsec);
  static Time FromUnixMilli(int64_t msec);
  static Time FromUnixNano(int64_t nsec);

  // Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+hh:mm|-hh:mm)" as Go's
  // time.Parse(time.RFC3339Nano, ...) does, keeping the offset. The fraction
  // ('.' or ',' then 1 to 9 digits) is optional.
  static Result<Time> ParseRFC3339(std::string_view text);

  // True for the zero instant, whatever the offset.
  bool IsZero() const { return sec_ == kZeroUnixSeconds && nsec_ == 0; }

  int64_t Unix() const { return sec_; }
  int64_t UnixMilli() const;
  // Like Go, wraps around for instants outside the years 1678 to 2262.
  int64_t UnixNano() const;
  int32_t Nanosecond() const { return nsec_; }
  int32_t OffsetSeconds() const { return offset_; }

  // The same instant shown at another offset.
  Time UTC() const { return In(0); }
  // The offset of the C library's local zone (TZ) at this instant.
  Time Local() const;
  Time In(int32_t offset_seconds) const;

  Time Add(std::chrono::nanoseconds d) const;
  // this - other; saturates at the limits of nanoseconds, as Go does.
  std::chrono::nanoseconds Sub(const Time& other) const;

  // "2006-01-02T15:04:05.999999999Z07:00": trailing zeros of the fraction
  // are dropped, and the dot too when it is zero.
  std::string RFC3339Nano() const;
  // "YYYYMMDD-HHMMSS" at this time's own offset: call Local() first for a
  // local-time name.
  std::string FileStamp() const;
  // "YYYYMMDD-HHMMSS.mmm".
  std::string FileStampMillis() const;

  bool Equal(const Time& other) const { return *this == other; }

  // Unlike Go's ==, these compare instants only and ignore the offset.
  friend bool operator==(const Time& a, const Time& b) {
    return a.sec_ == b.sec_ && a.nsec_ == b.nsec_;
  }
  friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
    if (auto order = a.sec_ <=> b.sec_; order != 0) return order;
    return a.nsec_ <=> b.nsec_;
  }

 private:
  // 0001-01-01T00:00:00Z in Unix seconds.
  static constexpr int64_t kZeroUnixSeconds = -62'135'596'800;

  Time(int64_t sec, int32_t nsec, int32_t offset) : sec_(sec), nsec_(nsec), offset_(offset) {}

  int64_t sec_ = kZeroUnixSeconds;  // since the Unix epoch, UTC
  int32_t nsec_ = 0;                // 0..999'999'999
  int32_t offset_ = 0;              // seconds east of UTC
};

// How test failures show a time: RFC 3339 with nanoseconds, at its offset.
void PrintTo(const Time& t, std::ostream* os);

}  // namespace larkspire::base

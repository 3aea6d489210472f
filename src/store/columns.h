#pragma once

// Reading the store's own rows by position. A row may hold anything a file
// edited by hand holds, so a missing column or a value of another type reads
// as the empty value instead of failing.

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "base/time.h"
#include "store/conn.h"

namespace larkspire::store {

// The text at column i; "" when missing or not text.
inline std::string ColumnText(const Row& row, size_t i) {
  if (i >= row.size()) return {};
  const std::string* text = row[i].Text();
  return text ? *text : std::string();
}

// The integer at column i, a real value cut toward zero (and held to the
// 64-bit range); 0 when missing or of another type.
inline int64_t ColumnInteger(const Row& row, size_t i) {
  if (i >= row.size()) return 0;
  if (const int64_t* n = row[i].Integer()) return *n;
  const double* r = row[i].Real();
  if (r == nullptr || std::isnan(*r)) return 0;
  // 2^63 is exactly representable; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  if (*r >= kLimit) return std::numeric_limits<int64_t>::max();
  if (*r < -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(*r);
}

// Unix milliseconds at column i as a time in UTC; the zero time unless above 0.
inline base::Time ColumnUnixMilli(const Row& row, size_t i) {
  int64_t msec = ColumnInteger(row, i);
  return msec > 0 ? base::Time::FromUnixMilli(msec) : base::Time();
}

}  // namespace larkspire::store

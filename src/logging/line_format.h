#pragma once

// Value formatting shared by the JSON and text handlers. The forms are those
// of Go's log/slog handlers, so lines read the same as the rest of the
// ecosystem's structured logs.

#include <chrono>
#include <string>
#include <string_view>

#include "base/time.h"

namespace larkspire::logging::format {

// s as a JSON string: quotes, backslashes and control bytes escaped, invalid
// UTF-8 bytes as \ufffd, U+2028 and U+2029 escaped.
void AppendJSONString(std::string& out, std::string_view s);

// A JSON number: plain decimal from 1e-6 up to 1e21, exponent form outside
// ("1e-7", "1e+21"). NaN and infinities, which JSON lacks, become strings.
void AppendJSONFloat(std::string& out, double v);

// The shortest form that reads back exactly, with an exponent below 1e-4 and
// from 1e6 up ("0.5", "123456", "1e+06").
void AppendTextFloat(std::string& out, double v);

// "1h2m3.5s", "1.5ms", "0s".
void AppendDuration(std::string& out, std::chrono::nanoseconds d);

// RFC 3339 at the time's own offset with exactly three fractional digits
// (truncated): "2026-12-14T10:15:00.123+01:00".
std::string RFC3339Millis(const base::Time& t);

// True when s cannot stand unquoted as a key or value of a text line: empty,
// or holding a blank, "=", a quote, a control character, invalid UTF-8 or a
// rune that is not printable.
bool NeedsQuoting(std::string_view s);

// s as is, or quoted with escapes when NeedsQuoting.
void AppendTextString(std::string& out, std::string_view s);

}  // namespace larkspire::logging::format

#pragma once

// Helpers of the automation server's tools that callers and tests use on
// their own: the byte caps, the UTF-8-safe cut and the unified diff text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/time.h"
#include "model/diff.h"

namespace larkspire::mcp {

// A tool's JSON under the metadata cap stays within this many bytes.
inline constexpr size_t kMaxMetadata = 256 << 10;
// Diff text is cut to this many bytes.
inline constexpr size_t kMaxDiffText = 512 << 10;

// The longest prefix of text of at most n bytes that is valid UTF-8 as a
// whole; text itself when it has at most n bytes (valid or not); empty for
// n below 1.
std::string TruncateUTF8(std::string_view text, int64_t n);

// The diff as unified diff text, every line ending in a line feed.
std::string UnifiedDiffText(const model::Diff& diff);

// The moment in UTC to the second: "2006-01-02T15:04:05Z".
std::string UTCSeconds(const base::Time& t);

}  // namespace larkspire::mcp

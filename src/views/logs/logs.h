#pragma once

// What the Logs page makes of the lines of a log file: the readable form of
// one JSON line, the filter, and the line as one row of the viewer. Pure
// functions without Qt.

#include <string>
#include <string_view>
#include <vector>

namespace larkspire::views {

// How many lines of a log file's end the Logs page loads.
inline constexpr int kLogTailLines = 500;

// The readable form of one log line: "<time> <LEVEL> <msg>" with the level
// upper-cased and padded to five characters, for a JSON object whose
// "time", "level" and "msg" members are texts (absent or null members are
// empty) and whose "msg" is not empty. Any other line comes back unchanged.
std::string prettyLogLine(std::string_view line);

// The lines whose lower-cased text contains the lower-cased filter, in their
// order; all of them for an empty filter. The raw text is searched, so the
// filter also finds attributes the readable form leaves out.
std::vector<std::string> filterLogLines(const std::vector<std::string>& lines,
                                        std::string_view filter);

// The most bytes of one row the viewer lays out: a longer row would stall
// the window while it is measured (a line of a megabyte takes seconds).
inline constexpr size_t kLogViewerLineMax = 10'000;

// prettyLogLine as one row of the viewer: control characters other than the
// tab (a line feed inside a message, a NUL) are shown as their Control
// Pictures (U+2400 + code), so no line breaks into two rows or ends early;
// a row longer than kLogViewerLineMax bytes is cut at a character boundary
// and ends in "…". Filter and copy keep working on the whole line.
std::string logViewerLine(std::string_view line);

}  // namespace larkspire::views

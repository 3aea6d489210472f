#pragma once

// Formatting shared by every screen: byte sizes, times and relative times,
// keyboard shortcut hints, and the cell width of monospaced text with East
// Asian wide characters. Pure functions; the catalogue texts are those of
// the shown locale.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.h"

namespace larkspire::views {

// The UTC offset, in seconds, of the zone times are shown in, at an instant.
// Tests pass a fixed zone; the screens use the C library's local zone.
using ZoneFunc = int32_t (*)(const base::Time&);
int32_t localZone(const base::Time& t);

// "512 B", "1.5 KB", … up to TB. The unit is chosen before rounding, so a
// value just below a unit boundary prints as 1024.0 of the smaller unit.
std::string formatBytes(int64_t n);

// The first max bytes of text, moved back to a character boundary: what a
// label draws of a text that may be megabytes long.
std::string_view textHead(std::string_view text, size_t max);

// "YYYY-MM-DD HH:MM" in the zone; "—" for the zero time.
std::string formatTime(const base::Time& t, ZoneFunc zone = localZone);

// "just now", "5 min ago", "yesterday at 14:05", "03-21 09:30", … relative to
// now in the zone; "—" for the zero time. A time in the future is "just now".
std::string formatRelativeTime(const base::Time& t, const base::Time& now,
                               ZoneFunc zone = localZone);
std::string formatRelativeTime(const base::Time& t);

// The last update check: "Never" for the zero time, else formatTime.
std::string lastCheckText(const base::Time& t, ZoneFunc zone = localZone);

// The name shortcutFor expects for the running system: "darwin" on macOS,
// "linux" or "windows" elsewhere.
std::string_view runningSystem();

// The keys joined by "+". Only "darwin" keeps the key symbols; every other
// system gets the words (⌘ Ctrl, ⇧ Shift, ⌥ Alt, ⏎ Enter, ⌫ Backspace,
// ⎋ Esc), so a hint on Linux reads "Ctrl+Shift+P".
std::string shortcutFor(std::string_view system, const std::vector<std::string>& keys);

// The text with every "Cmd/Ctrl" and "CmdOrCtrl" written as the system's
// command key (shortcutFor of ⌘), so a catalogue text naming both platforms'
// keys reads "Ctrl+K" on Linux.
std::string withSystemKeys(std::string_view system, std::string_view text);

// Terminal cells the text takes: a tab 8, a wide character 2, any other
// character 1; a byte that is not valid UTF-8 counts as one character.
int displayCells(std::string_view text);

// Whether the code point is East Asian wide (fixed range table).
bool wideRune(char32_t c);

}  // namespace larkspire::views

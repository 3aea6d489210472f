#pragma once

// The catalogue of external code editors: which of them are installed here,
// and opening a file at a line in one of them.
//
// An editor is installed when its desktop entry (a freedesktop ".desktop"
// file in $XDG_DATA_HOME/applications or an applications folder of
// $XDG_DATA_DIRS) exists, or else when its command-line tool is on the search
// path. The desktop entry's program serves as the tool for the editors whose
// program understands the line argument; the others are started through
// their entry ("gio launch"), without a line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace larkspire::editors {

// How a line number reaches the tool.
enum class LineStyle {
  None,    // the path alone
  Goto,    // "-g" then "path:line"
  Suffix,  // "path:line" as one argument
};

// One catalogue entry.
struct Entry {
  std::string_view ID;
  std::string_view Name;
  std::string_view AppName;  // name of the installed application; empty: none
  // Desktop entry ids that stand for the application, tried in order.
  std::vector<std::string_view> DesktopIDs;
  // Whether the desktop entry's program is the tool to run (it takes the
  // line argument); otherwise a found entry is launched as an entry.
  bool DesktopTool = false;
  std::string_view Command;  // looked up on the search path; empty: none
  LineStyle Line = LineStyle::None;
};

// The catalogue, in detection order.
const std::vector<Entry>& Catalogue();

// One installed editor.
struct App {
  std::string ID;
  std::string Name;
  std::string AppName;
  std::string Binary;       // absolute path of the tool to run; empty: none usable
  std::string DesktopFile;  // the desktop entry found; empty: found on the search path
  LineStyle Line = LineStyle::None;
};

// Fixed errors that callers compare with.
inline const base::Err UnknownEditor = base::New("unknown editor");
inline const base::Err EditorUnavailable = base::New("editor unavailable");
inline const base::Err EmptyPath = base::New("empty path");

// Every installed editor, in catalogue order.
std::vector<App> Detect();

// The installed editor with this id (trimmed); "system" and blanks find none.
std::optional<App> Lookup(std::string_view id);

// A program and its argument vector (Args[0] included).
struct Launch {
  std::string Program;
  std::vector<std::string> Args;
};

// What opening path at line in app runs. A path that begins with "-" is made
// absolute first, so that no tool reads it as an option. Fails with
// EditorUnavailable when app has neither a tool nor a desktop entry, or the
// entry launcher is missing.
base::Result<Launch> LaunchFor(const App& app, const std::string& path, int line);

// Opens path (untrimmed) at line (0 or less: no line) in editor id. The tool
// is started detached: it is never waited for nor killed with a task. ctx only
// stops a start that has not happened yet.
base::Err Open(const base::Context& ctx, std::string_view id, const std::string& path, int line);

// The executable file name in the absolute folders of PATH, or empty.
// Relative and empty entries (the current folder) are never searched.
std::string LookPath(std::string_view name);

}  // namespace larkspire::editors

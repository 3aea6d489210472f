/*
 * Finds installed code editors from a fixed table and starts one of them on a file. Detect turns
 * table entries into App values through resolve, which tries desktop entries first and the search
 * path second; Lookup picks one App out of a fresh Detect. Open checks its input, calls Lookup,
 * lets LaunchFor build the argument vector and hands that to a detached start. Findings are not
 * cached, so the environment and the folders are read again on each call; only the table is kept.
 */
#include "editors/editors.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <set>

#include "base/file.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"

namespace larkspire::editors {
namespace {

using enum LineStyle;

// Desktop entries larger than this are not ours to read.
constexpr off_t kMaxDesktopEntry = 256 * 1024;

bool isExecutable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111) != 0;
}

std::vector<std::string> splitList(std::string_view list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Less-or-equal lets a list ending in a colon yield its last empty piece: for "/a:" the second
  // round starts at 3, the size, then start becomes 4 and the loop ends.
  while (start <= list.size()) {
    size_t colon = list.find(':', start);
    if (colon == std::string_view::npos) colon = list.size();
    out.emplace_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  return out;
}

std::string env(const char* key) {
  const char* v = ::getenv(key);
  return v ? v : "";
}

// The applications folders of the freedesktop data folders, most important
// first. Values that are not absolute paths are ignored.
std::vector<std::string> applicationDirs() {
  std::vector<std::string> dirs;
  std::string home = env("XDG_DATA_HOME");
  // An unset, empty or relative XDG_DATA_HOME falls back to HOME; if that is not absolute either,
  // the user folder is left out altogether.
  if (!home.starts_with("/")) {
    std::string h = env("HOME");
    home = h.starts_with("/") ? h + "/.local/share" : "";
  }
  if (!home.empty()) dirs.push_back(home + "/applications");
  std::string system = env("XDG_DATA_DIRS");
  if (system.empty()) system = "/usr/local/share:/usr/share";
  for (auto& d : splitList(system)) {
    if (d.starts_with("/")) dirs.push_back(d + "/applications");
  }
  return dirs;
}

struct DesktopEntry {
  std::string File;
  std::string Exec;
  bool Hidden = false;
};

// Reads the keys we use from the "[Desktop Entry]" group.
std::optional<DesktopEntry> readDesktopEntry(const std::string& file) {
  struct stat st;
  // The size is checked before the read, so a huge file under an entry's name is not loaded. A
  // file of exactly 262144 bytes is still read.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDesktopEntry) {
    return std::nullopt;
  }
  auto text = base::ReadFile(file);
  if (!text) return std::nullopt;
  DesktopEntry entry;
  entry.File = file;
  bool inMain = false;
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = base::TrimSpace(rest.substr(0, nl));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (line.starts_with("[")) {
      // Each group header switches reading on or off, so an Exec in an action group cannot replace
      // the one of the main group.
      inMain = line == "[Desktop Entry]";
      continue;
    }
    if (!inMain) continue;
    // Splits at the first "=", so "Exec=env A=b prog" keeps "env A=b prog" whole. A key given
    // twice takes its last value.
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = base::TrimSpace(line.substr(0, eq));
    std::string_view value = base::TrimSpace(line.substr(eq + 1));
    if (key == "Exec") entry.Exec = std::string(value);
    if (key == "Hidden") entry.Hidden = value == "true";
  }
  return entry;
}

// The first desktop entry of ids in the data folders. An entry marked
// Hidden counts as removed, as the desktop-entry format defines it.
std::optional<DesktopEntry> findDesktopEntry(const std::vector<std::string_view>& ids) {
  auto dirs = applicationDirs();
  for (auto id : ids) {
    for (const auto& dir : dirs) {
      auto entry = readDesktopEntry(dir + "/" + std::string(id));
      if (!entry) continue;
      // Leaves the folder loop alone: less important folders cannot bring this id back, but the
      // next id is still tried. A missing or unreadable file, by contrast, just moves on to the
      // next folder.
      if (entry->Hidden) break;
      return entry;
    }
  }
  return std::nullopt;
}

// The words of an Exec value: blanks separate, double quotes group, and a
// backslash inside quotes escapes the next character.
std::vector<std::string> execWords(std::string_view exec) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        cur += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      // Quotes may open in the middle of a word: a"b c"d is the single word "ab cd". Setting
      // inWord here also makes an empty pair of quotes count as a word.
      quoted = inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(cur));
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(cur));
  return words;
}

// The program of an Exec value when it is run on files with nothing else
// ("prog %F"): only then may it be handed our own arguments. Launchers such
// as "env A=b prog" or "flatpak run ..." give none.
std::string execProgram(std::string_view exec) {
  auto words = execWords(exec);
  if (words.empty()) return "";
  // For "code --new-window %F" the second word is no file placeholder, so the result is empty and
  // the editor is later launched through its entry.
  for (size_t i = 1; i < words.size(); ++i) {
    const auto& w = words[i];
    if (w != "%f" && w != "%F" && w != "%u" && w != "%U") return "";
  }
  const std::string& prog = words[0];
  if (prog.starts_with("/")) return isExecutable(prog) ? prog : "";
  if (prog.find('/') != std::string::npos) return "";
  return LookPath(prog);
}

std::optional<App> resolve(const Entry& e) {
  App app;
  app.ID = e.ID;
  app.Name = e.Name;
  app.AppName = e.AppName;
  app.Line = e.Line;
  if (!e.DesktopIDs.empty()) {
    // A found entry settles the matter even when Binary stays empty: the search path is not
    // consulted, and LaunchFor then goes through the entry.
    if (auto entry = findDesktopEntry(e.DesktopIDs)) {
      app.DesktopFile = entry->File;
      if (e.DesktopTool) app.Binary = execProgram(entry->Exec);
      return app;
    }
  }
  // Rows with neither a desktop id nor a command, such as xcode, end here and are never detected.
  if (e.Command.empty()) return std::nullopt;
  app.Binary = LookPath(e.Command);
  if (app.Binary.empty()) return std::nullopt;
  return app;
}

// Tells an unknown id from one that is known but not installed, a difference that Lookup's empty
// result does not show.
bool inCatalogue(std::string_view id) {
  for (const auto& e : Catalogue()) {
    if (e.ID == id) return true;
  }
  return false;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid; the
// string views point at literals. Two rows may share a command: with a tool named idea and no
// desktop entries, both idea and idea-ce are detected.
const std::vector<Entry>& Catalogue() {
  auto jb = [](std::string_view name) { return std::vector<std::string_view>{name}; };
  static const std::vector<Entry> catalogue = {
      {"cursor", "Cursor", "Cursor", {"cursor.desktop"}, true, "cursor", Goto},
      {"vscode", "Visual Studio Code", "Visual Studio Code", {"code.desktop"}, true, "code", Goto},
      {"vscode-insiders",
       "VS Code Insiders",
       "Visual Studio Code - Insiders",
       {"code-insiders.desktop"},
       true,
       "code-insiders",
       Goto},
      {"windsurf", "Windsurf", "Windsurf", {"windsurf.desktop"}, true, "windsurf", Goto},
      {"zed", "Zed", "Zed", {"dev.zed.Zed.desktop", "zed.desktop"}, true, "zed", Suffix},
      {"sublime", "Sublime Text", "Sublime Text", {"sublime_text.desktop"}, true, "subl", Suffix},
      {"trae", "Trae", "Trae", {"trae.desktop"}, true, "trae", Goto},
      {"idea", "IntelliJ IDEA", "IntelliJ IDEA", jb("jetbrains-idea.desktop"), false, "idea", None},
      {"idea-ce", "IntelliJ IDEA CE", "IntelliJ IDEA CE", jb("jetbrains-idea-ce.desktop"), false,
       "idea", None},
      {"goland", "GoLand", "GoLand", jb("jetbrains-goland.desktop"), false, "goland", None},
      {"webstorm", "WebStorm", "WebStorm", jb("jetbrains-webstorm.desktop"), false, "webstorm",
       None},
      {"pycharm", "PyCharm", "PyCharm", jb("jetbrains-pycharm.desktop"), false, "pycharm", None},
      {"pycharm-ce", "PyCharm CE", "PyCharm CE", jb("jetbrains-pycharm-ce.desktop"), false,
       "pycharm", None},
      {"phpstorm", "PhpStorm", "PhpStorm", jb("jetbrains-phpstorm.desktop"), false, "phpstorm",
       None},
      {"clion", "CLion", "CLion", jb("jetbrains-clion.desktop"), false, "clion", None},
      {"android-studio",
       "Android Studio",
       "Android Studio",
       {"jetbrains-studio.desktop", "android-studio.desktop"},
       false,
       "studio",
       None},
      // macOS-only applications: no desktop entry exists for them.
      {"xcode", "Xcode", "Xcode", {}, false, "", None},
      {"nova", "Nova", "Nova", {}, false, "nova", None},
      {"bbedit", "BBEdit", "BBEdit", {}, false, "bbedit", None},
      {"textmate", "TextMate", "TextMate", {}, false, "mate", None},
  };
  return catalogue;
}

std::string LookPath(std::string_view name) {
  // base::LookPath hands a name holding a "/" back as it is: not a search.
  if (name.empty() || name.find('/') != std::string_view::npos) return "";
  auto found = base::LookPath(name);
  return found ? std::move(*found) : std::string();
}

std::vector<App> Detect() {
  std::vector<App> apps;
  std::set<std::string> seen;
  for (const auto& e : Catalogue()) {
    auto app = resolve(e);
    if (app && seen.insert(app->ID).second) apps.push_back(std::move(*app));
  }
  return apps;
}

std::optional<App> Lookup(std::string_view id) {
  id = base::TrimSpace(id);
  if (id.empty() || id == "system" || !inCatalogue(id)) return std::nullopt;
  for (auto& app : Detect()) {
    if (app.ID == id) return app;
  }
  return std::nullopt;
}

base::Result<Launch> LaunchFor(const App& app, const std::string& path, int line) {
  std::string target = path;
  if (target.starts_with("-")) target = TRY(base::AbsPath(target));
  if (!app.Binary.empty()) {
    Launch l{.Program = app.Binary, .Args = {app.Binary}};
    std::string at = target + ":" + std::to_string(line);
    if (line <= 0 || app.Line == None) {
      l.Args.push_back(target);
    } else if (app.Line == Goto) {
      l.Args.insert(l.Args.end(), {"-g", at});
    } else {
      l.Args.push_back(at);
    }
    return l;
  }
  if (!app.DesktopFile.empty()) {
    std::string gio = LookPath("gio");
    if (gio.empty()) return base::Fail(EditorUnavailable);
    return Launch{.Program = gio, .Args = {"gio", "launch", app.DesktopFile, target}};
  }
  return base::Fail(EditorUnavailable);
}

base::Err Open(const base::Context& ctx, std::string_view id, const std::string& path, int line) {
  // The trimmed copy serves this test alone; the path is launched as given, since blanks may
  // belong to a file name.
  if (base::TrimSpace(path).empty()) return EmptyPath;
  if (!inCatalogue(base::TrimSpace(id))) return UnknownEditor;
  auto app = Lookup(id);
  if (!app) return EditorUnavailable;
  auto launch = TRY(LaunchFor(*app, path, line));
  base::ProcessSpec spec;
  spec.Path = launch.Program;
  spec.Args = std::move(launch.Args);
  spec.Env = base::Environ();
  // The editor outlives the task that opened it; a cancelled task still
  // starts nothing.
  TRY(ctx.Err());
  return base::StartDetached(spec);
}

}  // namespace larkspire::editors

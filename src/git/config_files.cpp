/*
 * Works out which config and attribute files apply to a repository, reads config files and picks
 * single values out of their text. ConfigFiles supplies paths for ReadConfigFiles, which also
 * follows includes, and UserAttributesFiles searches the texts for values that AttributeFiles can
 * place in its list. A missing file is kept as an entry without text, whereas an unreadable one
 * makes the whole read return nullopt, so "nothing set" and "not known" stay apart. Environment
 * variables are looked up afresh on each call.
 */
#include "git/config_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"

namespace larkspire::git {
namespace {

// Git gives up on includes nested deeper than this.
constexpr int kMaxIncludeDepth = 10;
// More files than this (a file that includes itself twice would double at
// every depth) are not read: git fails on such a config anyway.
constexpr size_t kMaxConfigFiles = 256;

// A variable that is set but empty gets the fallback too.
std::string envOr(const char* name, std::string fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::move(fallback);
}

// Whether the variable name holds a true value as git reads one.
bool envTrue(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return false;
  const std::string value = base::ToLower(v);
  return !(value == "0" || value == "false" || value == "no" || value == "off");
}

// A value as git reads it: quotes removed, escapes taken, and an unquoted
// "#" or ";" starting a comment.
std::string configValue(std::string_view raw) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '"') {
      // A quote may open in the middle of a value: a" # "b becomes a # b, because the "#" is met
      // while quoted.
      quoted = !quoted;
    } else if (c == '\\' && i + 1 < raw.size()) {
      // Consuming the next character here keeps an escaped quote from toggling quoted and an
      // escaped "#" from starting a comment.
      const char next = raw[++i];
      out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else if (!quoted && (c == '#' || c == ';')) {
      break;
    } else {
      out += c;
    }
  }
  return std::string(base::TrimSpace(out));
}

// The user's folder of git's files: $XDG_CONFIG_HOME, else ~/.config.
std::string userConfigFolder() {
  // Empty when neither variable gives a folder; callers must test for that before joining a name
  // to it.
  const std::string home = envOr("HOME", "");
  return envOr("XDG_CONFIG_HOME", home.empty() ? "" : base::JoinPath(home, ".config"));
}

// A relative path counts from the folder of the including file: "extra" in /srv/a/config means
// /srv/a/extra.
std::string resolveInclude(const std::string& value, const std::string& file) {
  if (value.starts_with("~/")) return base::JoinPath(envOr("HOME", ""), value.substr(2));
  if (value.starts_with('/')) return value;
  return base::JoinPath(base::DirName(file), value);
}

// The bytes of the config file at path; none when missing, an error when
// it cannot be read as a config file.
base::Result<std::optional<std::string>> readConfig(const std::string& path, bool followLink) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer. With O_NOFOLLOW a link as
  // the last part of the path fails to open, which is reported as an error and not as a missing
  // file.
  const int flags = O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  base::UniqueFd fd(::open(path.c_str(), flags));
  if (!fd.valid()) {
    // ENOTDIR means that a parent in the path is not a folder, so no file can be there either.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    return base::Fail(base::SystemError(errno, "open", path));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", path));
  // Pointing a config variable at /dev/null is a common way to switch that file off, so it reads
  // as empty text instead of failing the check for a regular file.
  if (S_ISCHR(st.st_mode) && path == "/dev/null") return std::optional<std::string>("");
  if (!S_ISREG(st.st_mode)) return base::Fail(base::Wrapf(base::NotRegularFile, "{}", path));
  // Asking for one byte over the limit tells a file of exactly kMaxConfigBytes, which passes, from
  // a longer one, which would otherwise be cut silently.
  std::string text = TRY(base::ReadUpTo(fd.get(), kMaxConfigBytes + 1, path));
  if (text.size() > kMaxConfigBytes) return base::Fail(base::New("config file too large"));
  return std::optional<std::string>(std::move(text));
}

// Appends the file, then its includes, depth first. Missing and repeated files count towards the
// limit as well. A file at depth 10 is still read, but its own includes are not followed.
bool readInto(const std::string& path, int depth, std::vector<ConfigText>& out) {
  if (out.size() >= kMaxConfigFiles) return false;
  auto file = ReadSettingsFile(path);
  if (!file) return false;
  std::vector<std::string> includes;
  // Must come before the move below, which takes the text away from file.
  if (file->Text && depth < kMaxIncludeDepth) includes = ConfigIncludes(*file->Text, path);
  out.push_back(std::move(*file));
  for (const std::string& inc : includes) {
    if (!readInto(inc, depth + 1, out)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ConfigFiles(const std::string& gitDir, const std::string& commonDir) {
  std::vector<std::string> files;
  if (!envTrue("GIT_CONFIG_NOSYSTEM"))
    files.push_back(envOr("GIT_CONFIG_SYSTEM", "/etc/gitconfig"));
  // Being set is enough here: even an empty value replaces both per-user files.
  if (const char* global = std::getenv("GIT_CONFIG_GLOBAL")) {
    files.emplace_back(global);
  } else {
    const std::string xdg = userConfigFolder();
    if (!xdg.empty()) files.push_back(base::JoinPath(xdg, "git/config"));
    const std::string home = envOr("HOME", "");
    if (!home.empty()) files.push_back(base::JoinPath(home, ".gitconfig"));
  }
  // In a linked worktree the two folders differ: commonDir is shared by all worktrees, gitDir
  // belongs to this one.
  files.push_back(base::JoinPath(commonDir, "config"));
  files.push_back(base::JoinPath(gitDir, "config.worktree"));
  return files;
}

std::vector<std::string> AttributeFiles(const std::string& commonDir,
                                        const std::vector<std::string>& userFiles) {
  std::vector<std::string> files = {"/etc/gitattributes"};
  const std::string xdg = userConfigFolder();
  files.insert(files.end(), userFiles.begin(), userFiles.end());
  // The default file counts only when no file was configured, as core.attributesfile replaces it.
  if (userFiles.empty() && !xdg.empty()) files.push_back(base::JoinPath(xdg, "git/attributes"));
  files.push_back(base::JoinPath(commonDir, "info/attributes"));
  return files;
}

// Returns every match in text order, duplicates included. Names in the text are lowered before
// comparing but the arguments are not, so sections and key must be passed in lower case.
std::vector<std::string> ConfigValues(std::string_view text,
                                      std::initializer_list<std::string_view> sections,
                                      std::string_view key) {
  std::vector<std::string> out;
  bool inSection = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = base::TrimSpace(text.substr(at, end - at));
    at = end + 1;
    if (line.starts_with('[')) {
      const size_t close = line.find(']');
      if (close == std::string_view::npos) {
        // Leaves the previous section, so that the lines below a broken header are not credited to
        // it.
        inSection = false;
        continue;
      }
      const std::string_view header = line.substr(1, close - 1);
      // The name ends at the first blank or dot, which drops a subsection: [includeIf
      // "gitdir:/w/"] gives "includeif".
      const std::string name = base::ToLower(header.substr(0, header.find_first_of(" \t\".")));
      inSection = std::find(sections.begin(), sections.end(), name) != sections.end();
      // A key may follow on the header's own line, as in "[core] attributesfile = /a".
      line = base::TrimSpace(line.substr(close + 1));
    }
    if (!inSection || line.empty() || line.starts_with('#') || line.starts_with(';')) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || base::ToLower(base::TrimSpace(line.substr(0, eq))) != key) {
      continue;
    }
    out.push_back(configValue(line.substr(eq + 1)));
  }
  return out;
}

// The condition of an includeIf is not evaluated, so the result can name files that git would
// skip.
std::vector<std::string> ConfigIncludes(std::string_view text, const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& value : ConfigValues(text, {"include", "includeif"}, "path")) {
    if (!value.empty()) out.push_back(resolveInclude(value, file));
  }
  return out;
}

// Collects every value, not just the last, since a text may come from an include whose condition
// does not hold. One relative path makes the whole answer nullopt, even after usable values.
std::optional<std::vector<std::string>> UserAttributesFiles(const std::vector<ConfigText>& config) {
  std::vector<std::string> out;
  for (const ConfigText& f : config) {
    if (!f.Text) continue;
    for (std::string& v : ConfigValues(*f.Text, {"core"}, "attributesfile")) {
      if (v.starts_with("~/")) {
        out.push_back(base::JoinPath(envOr("HOME", ""), v.substr(2)));
      } else if (v.starts_with('/')) {
        out.push_back(std::move(v));
      } else if (!v.empty()) {
        return std::nullopt;
      }
    }
  }
  return out;
}

std::optional<ConfigText> ReadSettingsFile(const std::string& path, bool followLink) {
  auto text = readConfig(path, followLink);
  if (!text) return std::nullopt;
  return ConfigText{path, std::move(*text)};
}

// Each listed file starts at depth 0, but all share out, so the file limit covers the list as a
// whole.
std::optional<std::vector<ConfigText>> ReadConfigFiles(const std::vector<std::string>& files) {
  std::vector<ConfigText> out;
  for (const std::string& f : files) {
    if (!readInto(f, 0, out)) return std::nullopt;
  }
  return out;
}

}  // namespace larkspire::git

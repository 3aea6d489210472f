#pragma once

// The files git reads a repository's configuration from, found and read
// without a git process: what a view or a kept result that depends on a
// setting checks before it is used again.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspire::git {

// The files git reads the configuration of a repository from, in git's
// order: the system file (unless GIT_CONFIG_NOSYSTEM), the user's (GIT_CONFIG_GLOBAL, or else the
// XDG file and ~/.gitconfig), the repository's and the work tree's own. Any of them may be missing.
std::vector<std::string> ConfigFiles(const std::string& gitDir, const std::string& commonDir);

// The attributes files git reads for every path besides the work tree's
// ".gitattributes": the system file, the user's (userFiles, the XDG file
// when there are none) and info/attributes. Any of them may be missing.
std::vector<std::string> AttributeFiles(const std::string& commonDir,
                                        const std::vector<std::string>& userFiles = {});

// The values of key (lower case) in the sections named sections (lower
// case; a section's name is compared in any letter case, whatever its
// subsection) of a config text, in order, as git reads a value: quotes
// taken away, escapes taken, an unquoted "#" or ";" starting a comment.
std::vector<std::string> ConfigValues(std::string_view text,
                                      std::initializer_list<std::string_view> sections,
                                      std::string_view key);

// The files a config file's text includes: the path of every include and
// includeIf section whatever its condition (a superset of what git reads),
// a leading "~/" taken from HOME and a relative path from the folder of file.
std::vector<std::string> ConfigIncludes(std::string_view text, const std::string& file);

// One file as read: its path and its bytes, none when it is missing.
struct ConfigText {
  std::string Path;
  std::optional<std::string> Text;
  friend bool operator==(const ConfigText&, const ConfigText&) = default;
};

// A config or attributes file of more bytes is not read.
inline constexpr size_t kMaxConfigBytes = size_t{1} << 20;

// The file at path as read, without its text when it is missing. None when
// it exists but cannot be read, is no regular file (/dev/null reads as
// empty), is a link while followLink is false, or holds more than
// kMaxConfigBytes.
std::optional<ConfigText> ReadSettingsFile(const std::string& path, bool followLink = true);

// Every file config names as the user's attributes file
// (core.attributesFile; git takes the last, these are a superset), empty
// when none does; none when one is a relative path, which depends on where
// git runs.
std::optional<std::vector<std::string>> UserAttributesFiles(const std::vector<ConfigText>& config);

// Each of files and, after each, the files it includes, to git's depth of
// includes. None when one exists but cannot be read, is no regular file
// (/dev/null reads as empty) or holds more than kMaxConfigBytes, or when the
// includes name files beyond reason (a few hundred).
std::optional<std::vector<ConfigText>> ReadConfigFiles(const std::vector<std::string>& files);

}  // namespace larkspire::git

/*
 * Works out the application's folders from environment variables, with fallbacks below the home
 * folder, and clears old temporary files. Resolve starts with HomeDir, since the fallbacks for
 * data, logs, cache and the desktop folders build on it, and fills a Paths value step by step. The
 * Paths methods then only derive names from those fields, except EnsureAppTemp, which touches the
 * disk. CleanTemp stands apart and works on whatever folder it is given.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "base/time.h"

namespace larkspire::platform {
namespace {

using namespace std::chrono_literals;

// A variable's value when it holds an absolute path, as the freedesktop
// rules require; otherwise empty.
std::string absoluteEnv(const char* key) {
  const char* v = ::getenv(key);
  // Unset, empty and relative values all come back empty, so callers need a single test before
  // falling back.
  if (!v || v[0] != '/') return {};
  return v;
}

// $key/Larkspire[/sub], or home/fallback/Larkspire[/sub]; created 0755.
base::Result<std::string> appFolder(const char* key, const std::string& homeDir,
                                    std::string_view fallback, std::string_view sub = {}) {
  std::string base = absoluteEnv(key);
  // With home /home/u and no XDG_CACHE_HOME, the fallback ".cache" gives /home/u/.cache/Larkspire.
  if (base.empty()) base = base::JoinPath(homeDir, fallback);
  std::string dir = base::JoinPath(base, kAppName);
  if (!sub.empty()) dir = base::JoinPath(dir, sub);
  TRY(base::MkdirAll(dir, 0755));
  return dir;
}

base::Result<std::string> executableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) return base::Fail(base::SystemError(errno, "readlink", "/proc/self/exe"));
  // readlink adds no terminating NUL, so the length must come from n.
  return base::DirName(std::string_view(buf, static_cast<size_t>(n)));
}

// The folder named by XDG_<name>_DIR in user-dirs.dirs ("$HOME/…" or an
// absolute path), or home/fallback when the file does not name it.
std::string userFolder(const std::string& homeDir, std::string_view name,
                       std::string_view fallback) {
  std::string config = absoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) config = base::JoinPath(homeDir, ".config");
  // A file that cannot be opened yields no lines, which leads to the fallback at the end.
  std::ifstream in(base::JoinPath(config, "user-dirs.dirs"));
  std::string key = "XDG_" + std::string(name) + "_DIR=";
  for (std::string line; std::getline(in, line);) {
    auto t = base::TrimSpace(line);
    // Comment lines start with "#" and so fail this test as well.
    if (!t.starts_with(key)) continue;
    std::string_view value = t.substr(key.size());
    // The size test comes first: a lone quote would otherwise pass as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // Drops the five characters of "$HOME": with home /home/u, "$HOME/Desk" becomes /home/u/Desk.
    // The first usable line wins; a value of another form is passed over and the search goes on.
    if (value.starts_with("$HOME")) return base::CleanPath(homeDir + std::string(value.substr(5)));
    if (value.starts_with("/")) return base::CleanPath(value);
  }
  return base::JoinPath(homeDir, fallback);
}

}  // namespace

base::Result<std::string> HomeDir() {
  if (const char* h = ::getenv("HOME"); h && *h) return std::string(h);
  // Reached when HOME is unset or empty. The entry belongs to the effective user, the same id that
  // AppTemp puts in its folder name.
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir) {
    return std::string(pw->pw_dir);
  }
  return base::Fail(base::New("$HOME is not defined"));
}

std::string Paths::File(std::string_view name) const {
  return base::JoinPath(UserData, name);
}

std::string Paths::AppTemp() const {
  // The user's runtime folder is private by definition; the shared temporary
  // folder gets a name of our own per user.
  if (std::string runtime = absoluteEnv("XDG_RUNTIME_DIR"); !runtime.empty()) {
    return base::JoinPath(runtime, "larkspire");
  }
  // For user id 1000 and Temp "/tmp" this gives /tmp/larkspire-1000.
  return base::JoinPath(Temp, "larkspire-" + std::to_string(::geteuid()));
}

base::Result<std::string> Paths::EnsureAppTemp() const {
  std::string dir = AppTemp();
  TRY(base::EnsurePrivateDir(dir));
  return dir;
}

std::map<std::string, std::string> Paths::Map() const {
  // Desktop and Documents are left out of the map.
  return {{"home", Home},   {"userData", UserData}, {"logs", Logs},
          {"cache", Cache}, {"temp", Temp},         {"resources", Resources}};
}

// Stops at the first failure and names the step in the error; folders created before that stay on
// disk.
base::Result<Paths> Resolve() {
  Paths p;
  auto h = HomeDir();
  if (!h) return base::Fail(base::Wrap(h.error(), "resolve home"));
  p.Home = *h;
  auto data = appFolder("XDG_DATA_HOME", p.Home, ".local/share");
  if (!data) return base::Fail(base::Wrap(data.error(), "resolve user data"));
  p.UserData = *data;
  auto logs = appFolder("XDG_STATE_HOME", p.Home, ".local/state", "logs");
  if (!logs) return base::Fail(base::Wrap(logs.error(), "resolve logs"));
  p.Logs = *logs;
  auto cache = appFolder("XDG_CACHE_HOME", p.Home, ".cache");
  if (!cache) return base::Fail(base::Wrap(cache.error(), "resolve cache"));
  p.Cache = *cache;
  const char* tmp = ::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  p.Temp = tmp && *tmp ? tmp : "/tmp";
  auto resources = executableFolder();
  if (!resources) return base::Fail(base::Wrap(resources.error(), "resolve resources"));
  p.Resources = *resources;
  p.Desktop = userFolder(p.Home, "DESKTOP", "Desktop");
  p.Documents = userFolder(p.Home, "DOCUMENTS", "Documents");
  return p;
}

base::Result<int64_t> CleanTemp(const std::string& folder, const std::vector<std::string>& prefixes,
                                std::chrono::nanoseconds maxAge) {
  struct closeDir {
    void operator()(DIR* d) const { ::closedir(d); }
  };
  // The handle closes itself on every return below.
  std::unique_ptr<DIR, closeDir> dir(::opendir(folder.c_str()));
  if (!dir) {
    // A folder that does not exist has nothing to clean, so this is success with a count of zero.
    if (errno == ENOENT) return 0;
    return base::Fail(base::SystemError(errno, "open", folder));
  }
  // Must come before the cutoff is computed: a negative age would put the cutoff in the future and
  // make fresh files removable.
  if (maxAge <= 0ns) maxAge = 24h;
  const base::Time cutoff = base::Time::Now().Add(-maxAge);

  int64_t removed = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // An empty prefix list accepts every name; otherwise one match is enough.
    bool wanted = prefixes.empty();
    for (const auto& prefix : prefixes) wanted = wanted || name.starts_with(prefix);
    if (!wanted) continue;
    std::string path = base::JoinPath(folder, name);
    struct stat st;
    // lstat: a symbolic link is skipped, never followed.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    base::Time modified = base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    // A file exactly at the cutoff is removed: with 24 hours, one aged 24:00:00 goes and one aged
    // 23:59:59 stays.
    if (modified > cutoff) continue;
    // A file that cannot be removed is not counted and does not stop the loop.
    if (::unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace larkspire::platform

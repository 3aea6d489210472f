/*
 * Gives the test process a private folder tree and rewrites its environment, which child processes
 * inherit, to point there. IsolateProcess makes the folder, registers its removal at exit, sets
 * the variables and writes a Git configuration into the new HOME. The folder's path lives in one
 * function-local string that stays empty until the folder exists. GitPath stands apart: it
 * searches PATH on its first call and keeps that answer.
 */
#include "testing/isolation.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "base/file.h"

namespace larkspire::testing {
namespace {

std::string& root() {
  static std::string r;
  return r;
}

void removeRoot() {
  std::error_code ec;
  if (!root().empty()) std::filesystem::remove_all(root(), ec);
}

void mustSet(const char* key, const std::string& value) {
  ::setenv(key, value.c_str(), 1);
}

}  // namespace

void IsolateProcess() {
  // A non-empty root means the folder exists, so a repeated call changes nothing.
  if (!root().empty()) return;
  // Read before TMPDIR is replaced below; unset and empty both fall back to /tmp.
  const char* tmp = ::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/larkspire-test-XXXXXX";
  // mkdtemp overwrites the six X in place, so tmpl holds the real path afterwards.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  root() = tmpl;
  // The root() call at the top has already built the static string. Exit handlers and static
  // destructors run in reverse order, so removeRoot still finds the path alive.
  std::atexit(removeRoot);

  for (const char* dir : {"home", "config", "data", "state", "cache", "run", "tmp"}) {
    if (auto err = base::MkdirAll(root() + "/" + dir, 0700)) throw std::runtime_error(err.what());
  }
  mustSet("HOME", root() + "/home");
  mustSet("XDG_CONFIG_HOME", root() + "/config");
  mustSet("XDG_DATA_HOME", root() + "/data");
  mustSet("XDG_STATE_HOME", root() + "/state");
  mustSet("XDG_CACHE_HOME", root() + "/cache");
  mustSet("XDG_RUNTIME_DIR", root() + "/run");
  mustSet("TMPDIR", root() + "/tmp");
  mustSet("GIT_CONFIG_NOSYSTEM", "1");
  mustSet("GIT_AUTHOR_NAME", "Test Author");
  mustSet("GIT_AUTHOR_EMAIL", "author@example.com");
  mustSet("GIT_COMMITTER_NAME", "Test Committer");
  mustSet("GIT_COMMITTER_EMAIL", "committer@example.com");
  // Inherited values would outrank this setup: GIT_DIR would send commands to another repository,
  // and GIT_CONFIG_GLOBAL would replace the .gitconfig written below.
  for (const char* key : {"GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE", "GIT_EDITOR",
                          "GIT_SEQUENCE_EDITOR", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_PARAMETERS"}) {
    ::unsetenv(key);
  }
  auto err = base::WriteFileAtomic(root() + "/home/.gitconfig",
                                   "[init]\n\tdefaultBranch = main\n"
                                   "[protocol \"file\"]\n\tallow = always\n"
                                   // No housekeeping run after each commit and push:
                                   // a process per commit that no test looks at.
                                   "[maintenance]\n\tauto = false\n"
                                   "[receive]\n\tautogc = false\n",
                                   0600);
  if (err) throw std::runtime_error(err.what());
}

const std::string& IsolationRoot() {
  return root();
}

const std::string& GitPath() {
  static const std::string path = [] {
    const char* env = ::getenv("PATH");
    std::string dirs = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    // With "/a:/b" this tries /a/git, then /b/git; start is then 6, past the size of 5, and the
    // loop ends.
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string candidate = dirs.substr(start, end - start) + "/git";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return std::string("/usr/bin/git");
  }();
  return path;
}

}  // namespace larkspire::testing

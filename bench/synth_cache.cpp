/*
 * Reuses a generated repository when the completion mark is in its Git folder, and otherwise
 * clears the folder, generates in a forked child and then writes the mark. The mark comes last, so
 * an interrupted run leaves none and the next call starts again.
 */
#include "synth_cache.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "base/context.h"

namespace larkspire::bench {
namespace {

// Written into the Git folder once the cached repository is complete.
constexpr std::string_view kCompleteMark = "larkspire-bench-complete";

base::Err generateApart(const SynthOptions& opts, std::string_view program) {
  pid_t pid = ::fork();
  if (pid < 0) return base::SystemError(errno, "fork", "");
  if (pid == 0) {
    // The child prints its own error, since only its exit status reaches the parent. _exit skips
    // the exit handlers and static destructors copied from the parent.
    auto err = GenerateRepo(base::Context::Background(), opts);
    if (err) fmt::print(stderr, "{}: {}\n", program, err.what());
    ::_exit(err ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return base::SystemError(errno, "waitpid", "");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return base::New("generator failed");
  return nullptr;
}

}  // namespace

std::string CacheDir() {
  if (const char* dir = std::getenv("LARKSPIRE_BENCH_CACHE"); dir && *dir) return dir;
  if (const char* dir = std::getenv("XDG_CACHE_HOME"); dir && *dir) {
    return std::string(dir) + "/larkspire-bench";
  }
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "/tmp") + "/.cache/larkspire-bench";
}

base::Err CachedRepo(const SynthOptions& opts, std::string_view program) {
  namespace fs = std::filesystem;
  const fs::path mark = fs::path(opts.Dir) / ".git" / kCompleteMark;
  std::error_code ec;
  if (fs::exists(mark, ec)) return nullptr;
  // Leftovers of an unfinished run have to go first: GenerateRepo refuses a folder that is not
  // empty.
  fs::remove_all(opts.Dir, ec);
  fmt::print(stderr, "{}: generating {} commits in {}…\n", program, opts.Commits, opts.Dir);
  TRY(generateApart(opts, program));
  std::ofstream(mark) << "done\n";
  return nullptr;
}

}  // namespace larkspire::bench

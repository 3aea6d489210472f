#include "git/discover.h"

#include <errno.h>
#include <sys/stat.h>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"

namespace larkspire::git {
namespace {

bool gitMarkerExists(const std::string& folder) {
  struct stat st;
  return ::lstat(base::JoinPath(folder, ".git").c_str(), &st) == 0;
}

// Trimmed and cleaned lexically; empty stays empty.
std::string cleanGitPath(std::string_view output) {
  auto trimmed = base::TrimSpace(output);
  return trimmed.empty() ? std::string() : base::CleanPath(trimmed);
}

bool stderrHas(const base::Err& err, std::string_view phrase) {
  auto ce = base::As<CommandError>(err);
  return ce && ce->Stderr.find(phrase) != std::string::npos;
}

// Runs one discovery command; a failure leaves the answer empty.
struct Asker {
  const Runner& runner;
  const base::Context& ctx;

  std::optional<std::string> operator()(std::vector<std::string> args) const {
    auto out = runner.Output(ctx, args);
    if (!out) return std::nullopt;
    return std::move(*out);
  }
};

// What one run of rev-parse answers for a repository with a work tree: each
// answer is the line the question alone prints.
struct answers {
  std::string gitDir;
  std::string commonDir;
  std::string shallow;
  std::string top;
  std::string head;
  bool unborn = false;  // HEAD names no commit yet
};

// Whether the one run stood for the separate questions.
enum class answered { All, NotARepository, OneByOne };

// Asks the Git folder, the common folder, shallowness, the top folder and
// HEAD's commit in one run instead of five. It stands for the separate runs
// only when its output splits into exactly their lines: a bare repository or
// a Git folder (no top folder), a path holding a line break, and every
// failure but a plain folder or an unborn HEAD are left to the questions one
// by one, which give each its own answer or error.
answered askAtOnce(const Runner& runner, const base::Context& ctx, answers& out) {
  Result r = runner.Run(
      ctx, {"rev-parse", "--absolute-git-dir", "--git-common-dir", "--is-shallow-repository",
            "--show-toplevel", "--verify", "--quiet", "HEAD"});
  if (ctx.Err()) return answered::OneByOne;
  if (r.Err && r.Stdout.empty() && r.Stderr.find("not a git repository") != std::string::npos &&
      r.Stderr.find("dubious ownership") == std::string::npos) {
    // Refused before the first answer, as each question alone would be.
    return answered::NotARepository;
  }
  // HEAD is answered last; quietly, one that names no commit fails with 1.
  const bool unborn = r.Err && r.ExitCode == 1;
  if ((r.Err && !unborn) || !r.Stdout.ends_with('\n')) return answered::OneByOne;
  std::vector<std::string_view> lines;
  for (std::string_view rest(r.Stdout); !rest.empty();) {
    const size_t lf = rest.find('\n');
    lines.push_back(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
  }
  if (lines.size() != (unborn ? 4u : 5u)) return answered::OneByOne;
  out = {.gitDir = std::string(lines[0]),
         .commonDir = std::string(lines[1]),
         .shallow = std::string(lines[2]),
         .top = std::string(lines[3]),
         .head = unborn ? std::string() : std::string(lines[4]),
         .unborn = unborn};
  if (base::TrimSpace(out.top).empty()) return answered::OneByOne;
  return answered::All;
}

}  // namespace

base::Result<Repo> discoverAt(const Runner& base, const base::Context& ctx,
                              const std::string& folder) {
  Runner runner = base;
  runner.Dir = folder;
  runner.GitDir.clear();
  runner.WorkTree.clear();
  runner.Record = nullptr;

  Repo repo;
  answers once;
  const answered at = askAtOnce(runner, ctx, once);
  if (at == answered::NotARepository) return base::Fail(NotARepository);
  if (at == answered::All) {
    repo.GitDir = cleanGitPath(once.gitDir);
    repo.Root = cleanGitPath(once.top);
  } else {
    auto gitDir = runner.Output(ctx, {"rev-parse", "--absolute-git-dir"});
    if (gitDir) {
      repo.GitDir = cleanGitPath(*gitDir);
    } else if (stderrHas(gitDir.error(), "dubious ownership")) {
      return base::Fail(std::make_shared<const UntrustedRepository>(folder, gitDir.error()));
    }
    // A cancelled discovery proves nothing about the folder.
    if (auto err = ctx.Err()) return base::Fail(err);
    // Any other refusal (a malformed configuration) is git's to explain: the
    // folder is no plain folder, and no folder further up is the repository.
    if (!gitDir && !stderrHas(gitDir.error(), "not a git repository")) {
      return base::Fail(gitDir.error());
    }
  }

  Asker ask{runner, ctx};
  if (at != answered::All) {
    if (auto top = ask({"rev-parse", "--show-toplevel"})) repo.Root = cleanGitPath(*top);
  }
  if (repo.Root.empty() && !repo.GitDir.empty()) {
    auto bare = ask({"rev-parse", "--is-bare-repository"});
    repo.Bare = bare && base::TrimSpace(*bare) == "true";
    if (repo.Bare) {
      repo.Root = repo.GitDir;
    } else if (base::BaseName(repo.GitDir) == ".git" && base::DirName(repo.GitDir) != folder) {
      // Opened from inside the Git folder of a work tree: the repository is
      // the one that folder belongs to.
      return discoverAt(base, ctx, base::DirName(repo.GitDir));
    } else {
      // A Git folder that says it is not bare yet has no work tree git can
      // find: git reads it as a repository without one.
      repo.Bare = true;
      repo.Root = repo.GitDir;
    }
  }
  if (auto err = ctx.Err()) return base::Fail(err);
  if (repo.Root.empty()) return base::Fail(NotARepository);

  auto common =
      at == answered::All ? std::optional(once.commonDir) : ask({"rev-parse", "--git-common-dir"});
  if (common) {
    std::string dir(base::TrimSpace(*common));
    if (dir.empty() || dir.front() != '/') dir = base::JoinPath(folder, dir);
    if (auto abs = base::AbsPath(dir)) repo.CommonDir = *abs;
  }
  if (repo.CommonDir.empty()) repo.CommonDir = repo.GitDir;
  repo.Worktree = repo.CommonDir != repo.GitDir;

  auto shallow = at == answered::All ? std::optional(once.shallow)
                                     : ask({"rev-parse", "--is-shallow-repository"});
  repo.Shallow = shallow && base::TrimSpace(*shallow) == "true";
  if (auto branch = ask({"symbolic-ref", "--short", "-q", "HEAD"})) {
    repo.Branch = base::TrimSpace(*branch);
  }
  if (at == answered::All) {
    repo.Head = base::TrimSpace(once.head);
    repo.Unborn = once.unborn;
  } else {
    // Quietly, a HEAD that names no commit yet fails with status 1; any
    // other failure (a reference store git cannot read) is git's to report.
    Result head = runner.Run(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"});
    if (!head.Err) {
      repo.Head = base::TrimSpace(head.Stdout);
    } else if (head.ExitCode == 1) {
      repo.Unborn = true;
    } else {
      if (auto err = ctx.Err()) return base::Fail(err);
      return base::Fail(head.Err);
    }
  }
  // Asked without the runner's own pin, which would answer "false".
  Runner unpinned = runner;
  unpinned.BuiltinFsmonitor = true;
  auto monitor = Asker{unpinned, ctx}({"config", "--type=bool", "--get", "core.fsmonitor"});
  repo.BuiltinFsmonitor = monitor && base::TrimSpace(*monitor) == "true";
  // Fields left empty by a cancellation would describe the repository wrongly.
  if (auto err = ctx.Err()) return base::Fail(err);

  repo.Name = base::BaseName(repo.Root);
  return repo;
}

base::Result<Repo> Discover(const Runner& runner, const base::Context& ctx, std::string_view path) {
  std::string p(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return base::Fail(base::SystemError(errno, "stat", p));
  if (!S_ISDIR(st.st_mode)) p = base::DirName(p);

  std::string start = TRY(base::AbsPath(p));
  if (auto real = base::EvalSymlinks(start)) start = *real;

  for (std::string dir = start;;) {
    if (dir == start || gitMarkerExists(dir)) {
      auto found = discoverAt(runner, ctx, dir);
      if (found || !base::Is(found.error(), NotARepository)) return found;
    }
    std::string parent = base::CleanPath(base::DirName(dir));
    if (parent == dir) return base::Fail(NotARepository);
    dir = parent;
  }
}

}  // namespace larkspire::git

/*
 * Finds Git repositories below a set of root folders and records path, name, branch, remote and
 * modification time for each. Scan runs one walkRoot per root on its own thread. Each walk goes
 * breadth-first, and a folder with a .git entry passes through inspectUnder, which reads Git's own
 * files and runs the git program only when HEAD cannot be read that way. The threads share no
 * lock: each fills its own slot, and the slots are merged after all have ended. mergeCatalog then
 * joins a fresh scan with an older list, while FirstRepo does a smaller walk that stops at the
 * first hit.
 */
#include "projects/discovery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <optional>
#include <thread>
#include <unordered_set>

#include "base/fd.h"
#include "base/file.h"
#include "base/path.h"
#include "base/process.h"
#include "base/strings.h"
#include "git/redact.h"
#include "git/runner.h"
#include "projects/paths.h"

namespace larkspire::projects {

namespace {

// Folder names the walk never enters, matched exactly.
constexpr std::array<std::string_view, 14> kSkipped = {
    "node_modules", ".Trash", "Library",     ".git",   "vendor",       "dist",  "build",
    ".cache",       "Pods",   "DerivedData", "Movies", "Applications", "Music", "Pictures",
};

// The usual project folders below the home folder, in the order they are
// offered.
constexpr std::array<std::string_view, 11> kDefaultRootNames = {
    "my",       "help",      "dev",    "code",      "src",     "work",
    "projects", "Developer", "go/src", "Documents", "Desktop",
};

bool skippedName(std::string_view name) {
  // The dot test also drops "." and "..", which readdir reports; without it the walk would queue a
  // folder under itself again and again.
  if (name.empty() || name.front() == '.') return true;
  return std::find(kSkipped.begin(), kSkipped.end(), name) != kSkipped.end();
}

// The content of the regular file at path, at most limit bytes; nothing for
// a FIFO, a device, a folder, a file over the limit or a link when follow is
// false. A link to a regular file is read when follow is true.
std::optional<std::string> readSmall(const std::string& path, std::size_t limit, bool follow) {
  // Look before opening, so that a device is not even opened; the descriptor
  // is checked again below.
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  if (!S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > limit) return std::nullopt;
  auto fd = base::OpenRegular(path, follow ? 0 : O_NOFOLLOW);
  if (!fd) return std::nullopt;
  // Asking for one byte more than the limit exposes a file that grew after the size check: with a
  // limit of 100, a read of 101 bytes is refused instead of being passed on cut short.
  auto text = base::ReadUpTo(fd->get(), limit + 1, path);
  if (!text || text->size() > limit) return std::nullopt;
  return std::move(*text);
}

// The text of a one-line pointer file without its line end: like git, keep
// everything else, since a path may begin or end with blanks.
std::string_view withoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string joinTo(std::string_view folder, std::string_view rel) {
  // An absolute pointer stands by itself; only a relative one is resolved against the folder that
  // holds it.
  if (rel.starts_with("/")) return base::CleanPath(rel);
  return base::JoinPath(folder, rel);
}

// The names of the folders listed in dir (links not followed), sorted; the
// context is tested before every entry. Nothing when dir cannot be listed.
std::vector<std::string> subfolders(const base::Context* ctx, const std::string& dir) {
  std::vector<std::string> names;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return names;
  // On success the stream owns fd, so closedir closes it too; only the failure branch closes fd by
  // hand.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return names;
  }
  while (const dirent* e = ::readdir(d)) {
    // A cancelled listing still returns the names gathered so far, so the caller has to test the
    // context itself.
    if (ctx != nullptr && ctx->Done()) break;
    std::string_view name = e->d_name;
    if (skippedName(name)) continue;
    bool isDir = e->d_type == DT_DIR;
    // Some file systems leave the entry type unset; then the entry is looked up relative to the
    // open folder, and one that cannot be examined counts as no folder.
    if (e->d_type == DT_UNKNOWN) {
      struct stat st {};
      isDir = ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    }
    if (isDir) names.emplace_back(name);
  }
  ::closedir(d);
  // readdir gives no fixed order. Sorting makes the walk repeatable, which decides what is found
  // before a cap is reached.
  std::sort(names.begin(), names.end());
  return names;
}

// A folder waiting in a breadth-first walk; depth counts the levels below the start, which is 0.
struct item {
  std::string path;
  int depth = 0;
};

// The git probes of inspect, under one time-out below ctx.
void probe(const base::Context& ctx, const std::string& dir, Repo& repo) {
  auto [pctx, cancel] = base::WithTimeout(ctx, kProbeTimeout);
  // A failed probe leaves its field as it was, so a repository without an origin simply has an
  // empty Remote.
  if (auto out = gitProbe(pctx, dir, {"rev-parse", "--abbrev-ref", "HEAD"})) {
    repo.Branch = std::string(base::TrimSpace(*out));
  }
  // A probe that ran out of time (or a cancelled scan) leaves no time for
  // the second.
  if (!pctx.Done()) {
    if (auto out = gitProbe(pctx, dir, {"config", "--get", "remote.origin.url"})) {
      repo.Remote = git::StripURLCredentials(base::TrimSpace(*out));
    }
  }
  cancel();
}

Repo inspectUnder(const base::Context& ctx, std::string_view dir) {
  Repo repo;
  // Links are resolved first, so one repository reached by two routes gets the same Path, the key
  // by which Scan drops duplicates.
  repo.Path = base::CleanPath(realpath(base::CleanPath(dir)));
  repo.Name = base::BaseName(repo.Path);
  struct stat st {};
  if (::stat(repo.Path.c_str(), &st) == 0) {
    repo.Mtime = base::Time::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  }
  GitMeta meta = readGitMeta(repo.Path);
  if (meta.Ok) {
    repo.Branch = std::move(meta.Branch);
    repo.Remote = std::move(meta.Remote);
    return repo;
  }
  probe(ctx, repo.Path, repo);
  return repo;
}

}  // namespace

// Uses lstat, so a link named .git does not count; a plain file does, since worktrees and
// submodules have one.
bool isGitRepo(std::string_view dir) {
  struct stat st {};
  std::string dotGit = std::string(dir) + "/.git";
  if (::lstat(dotGit.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) || S_ISREG(st.st_mode);
}

std::string originURL(std::string_view configText) {
  bool inOrigin = false;
  // The last line may lack a newline: nl then becomes the text size, start moves one past it, and
  // the loop ends.
  for (size_t start = 0; start <= configText.size();) {
    size_t nl = configText.find('\n', start);
    if (nl == std::string_view::npos) nl = configText.size();
    std::string_view line = base::TrimSpace(configText.substr(start, nl - start));
    start = nl + 1;
    if (line.starts_with("[")) {
      while (!line.empty() && (line.front() == '[' || line.front() == ']')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == '[' || line.back() == ']')) line.remove_suffix(1);
      // Splitting and rejoining evens out blanks, so [remote   "origin"] matches as well. Any
      // other section header turns the flag off again.
      inOrigin = base::Join(base::Fields(line), " ") == "remote \"origin\"";
      continue;
    }
    if (!inOrigin) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The whole key is compared, so "URL" matches but "pushurl" does not; the first match in an
    // origin section wins.
    if (base::ToLower(base::TrimSpace(line.substr(0, eq))) != "url") continue;
    std::string_view value = base::TrimSpace(line.substr(eq + 1));
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return std::string(value);
  }
  return {};
}

// Ok means that HEAD was read. Returning with Ok false makes inspectUnder fall back to the git
// program.
GitMeta readGitMeta(std::string_view dir) {
  GitMeta meta;
  const std::string folder(dir);
  std::string gitDir = folder + "/.git";
  // A ".git" file (a linked worktree, a submodule) names the Git folder; a
  // link standing as ".git" is not followed.
  if (auto file = readSmall(gitDir, kMaxMetaBytes, false)) {
    std::string_view text = withoutLineEnd(*file);
    if (!text.starts_with("gitdir:")) return meta;
    text.remove_prefix(7);
    if (text.starts_with(' ')) text.remove_prefix(1);
    gitDir = joinTo(folder, text);
  }
  auto head = readSmall(gitDir + "/HEAD", kMaxMetaBytes, true);
  if (!head) return meta;
  std::string_view ref = base::TrimSpace(*head);
  if (ref.starts_with("ref:")) {
    ref = base::TrimSpace(ref.substr(4));
    // "ref: refs/heads/feature/a" gives "feature/a"; a ref outside refs/heads/ keeps its full
    // name.
    if (ref.starts_with("refs/heads/")) ref.remove_prefix(11);
    meta.Branch = std::string(ref);
  } else {
    // A detached HEAD holds a commit id; "HEAD" is also what the rev-parse call in probe prints
    // for that state.
    meta.Branch = "HEAD";
  }
  // A linked worktree has its own HEAD but shares the config. With gitDir /r/.git/worktrees/w and
  // a commondir of "../..", the config is looked for in /r/.git.
  std::string common = gitDir;
  if (auto commondir = readSmall(gitDir + "/commondir", kMaxMetaBytes, true)) {
    common = joinTo(gitDir, withoutLineEnd(*commondir));
  }
  // Set before the config is read, so an unreadable config means an empty Remote, not a run of
  // git.
  meta.Ok = true;
  if (auto config = readSmall(common + "/config", kMaxConfigBytes, true)) {
    meta.Remote = git::StripURLCredentials(originURL(*config));
  }
  return meta;
}

base::Result<std::string> gitProbe(const base::Context& ctx, std::string_view dir,
                                   const std::vector<std::string>& args) {
  git::Runner runner;
  runner.Path = TRY(base::LookPath("git"));
  // The -C option must come before the subcommand; it makes git work in dir without changing this
  // process's own folder, which all threads share.
  std::vector<std::string> all = {"-C", std::string(dir)};
  all.insert(all.end(), args.begin(), args.end());
  return runner.Output(ctx, all);
}

// Cannot be cancelled by the caller, but the git fallback still has its time-out.
Repo inspect(std::string_view dir) {
  return inspectUnder(base::Context::Background(), dir);
}

// Returns an empty string when git is missing, fails or runs out of time, as when dir is in no
// work tree.
std::string GitToplevel(std::string_view dir) {
  auto [ctx, cancel] = base::WithTimeout(base::Context::Background(), kProbeTimeout);
  auto out = gitProbe(ctx, dir, {"rev-parse", "--show-toplevel"});
  cancel();
  if (!out) return {};
  return std::string(base::TrimSpace(*out));
}

std::vector<Repo> walkRoot(const base::Context& ctx, std::string_view root) {
  std::vector<Repo> found;
  std::deque<item> queue;
  queue.push_back({base::CleanPath(root), 0});
  int examined = 0;
  while (!queue.empty()) {
    // Cancellation and both caps end the walk early but keep what was found; Scan reports the
    // cancellation.
    if (ctx.Done() || static_cast<int>(found.size()) >= kMaxReposPerRoot ||
        examined + 1 > kMaxFoldersPerRoot) {
      break;
    }
    item it = std::move(queue.front());
    queue.pop_front();
    ++examined;
    if (isGitRepo(it.path)) {
      found.push_back(inspectUnder(ctx, it.path));
      // A repository is not entered, so those nested inside it are not listed.
      continue;
    }
    // Folders at depth kMaxListDepth are still listed, so their children are tested as
    // repositories one level deeper but not listed themselves.
    if (it.depth > kMaxListDepth) continue;
    for (auto& name : subfolders(&ctx, it.path)) {
      queue.push_back({base::JoinPath(it.path, name), it.depth + 1});
    }
  }
  return found;
}

ScanResult Scan(const base::Context& ctx, const std::vector<std::string>& roots) {
  std::vector<std::string> cleaned;
  for (const auto& root : roots) {
    std::string c = base::CleanPath(root);
    if (c != ".") cleaned.push_back(std::move(c));
  }
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock.
  std::vector<std::vector<Repo>> slots(cleaned.size());
  {
    // The jthread destructors join at the end of this block; the slots must not be read before
    // that.
    std::vector<std::jthread> walks;
    walks.reserve(cleaned.size());
    for (size_t i = 0; i < cleaned.size(); ++i) {
      walks.emplace_back([&, i] { slots[i] = walkRoot(ctx, cleaned[i]); });
    }
  }
  ScanResult result;
  std::unordered_set<std::string> seen;
  for (auto& slot : slots) {
    for (auto& repo : slot) {
      if (result.Repos.size() >= kMaxCatalog) break;
      // Roots may overlap, such as a folder and its parent; the entry from the earlier root is
      // kept.
      if (!seen.insert(repo.Path).second) continue;
      result.Repos.push_back(std::move(repo));
    }
  }
  // Set even when Repos holds results, so a cancelled scan returns a partial list together with
  // its error.
  result.Err = ctx.Err();
  return result;
}

// Fresh entries go first, so they win over old ones with the same normalized path and take up the
// cap before them. Pinned counts the old entries that were kept.
MergeResult mergeCatalog(const std::vector<Repo>& old, const std::vector<Repo>& fresh) {
  MergeResult result;
  std::unordered_set<std::string> seen;
  for (const auto& repo : fresh) {
    if (result.Merged.size() >= kMaxCatalog) break;
    if (seen.insert(normPath(repo.Path)).second) result.Merged.push_back(repo);
  }
  for (const auto& repo : old) {
    if (result.Merged.size() >= kMaxCatalog) break;
    // An old entry whose folder is gone is dropped here.
    if (!dirExists(repo.Path)) continue;
    if (seen.insert(normPath(repo.Path)).second) {
      result.Merged.push_back(repo);
      ++result.Pinned;
    }
  }
  return result;
}

std::vector<std::string> DefaultRoots(std::string_view home) {
  std::string homeDir(home);
  if (homeDir.empty()) {
    const char* env = std::getenv("HOME");
    // With neither an argument nor HOME there is nothing to build on, so no roots are offered.
    if (env == nullptr || *env == '\0') return {};
    homeDir = env;
  }
  std::vector<std::string> roots;
  for (auto name : kDefaultRootNames) {
    std::string path = base::JoinPath(homeDir, name);
    if (dirExists(path)) roots.push_back(std::move(path));
  }
  return roots;
}

std::string FirstRepo(std::string_view path) {
  // A name of blanks is a folder like any other; only an empty one asks for
  // nothing.
  if (path.empty()) return {};
  const std::string p = normPath(path);
  if (p.empty() || p == ".") return std::string(path);
  std::deque<item> queue;
  queue.push_back({p, 0});
  int examined = 0;
  while (!queue.empty() && examined < kFirstRepoMaxFolders) {
    item it = std::move(queue.front());
    queue.pop_front();
    ++examined;
    // Breadth-first order makes the shallowest repository win, and the start folder itself is
    // tested first.
    if (isGitRepo(it.path)) return it.path;
    if (it.depth > kMaxListDepth) continue;
    for (auto& name : subfolders(nullptr, it.path)) {
      queue.push_back({base::JoinPath(it.path, name), it.depth + 1});
    }
  }
  // No repository within the limits: the normalized start folder is returned, so a result alone
  // does not prove that a repository was found.
  return p;
}

}  // namespace larkspire::projects

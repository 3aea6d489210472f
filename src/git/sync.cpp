#include "git/sync.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>

#include "base/file.h"
#include "base/strings.h"
#include "base/sys.h"
#include "git/args.h"
#include "git/remotes.h"

// Every remote, branch and source handed to git here is refused when it looks
// like an option: a remote such as "--upload-pack=<command>" would make fetch
// or pull run that command. "--end-of-options" guards fetch, push and remote
// prune as well; pull accepts it but hands the remote and branch on to fetch
// without it, so for pull the refusal is the only guard.

namespace larkspire::git {
namespace {

// The text's own rule, for when the configured remotes cannot be listed:
// split at the first "/" when it has text on both sides.
UpstreamRef splitAtFirstSlash(std::string_view name) {
  size_t slash = name.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == name.size()) {
    return {"", std::string(name), true};
  }
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1)), true};
}

// The names printed by "git remote", one a line.
std::vector<std::string> remoteNames(std::string_view out) {
  std::vector<std::string> names;
  while (!out.empty()) {
    size_t lf = out.find('\n');
    std::string_view line = out.substr(0, lf);
    if (!line.empty()) names.emplace_back(line);
    if (lf == std::string_view::npos) break;
    out.remove_prefix(lf + 1);
  }
  return names;
}

// The NUL-separated names of git's -z output.
std::vector<std::string> nulNames(std::string_view out) {
  std::vector<std::string> names;
  while (!out.empty()) {
    size_t end = out.find('\0');
    if (end != 0) names.emplace_back(out.substr(0, end));
    if (end == std::string_view::npos) break;
    out.remove_prefix(end + 1);
  }
  return names;
}

// What stands at rel under root where an incoming file of that path is to be
// written: the path itself when it exists (a folder too, with everything
// below it), or its first leading folder that exists as something other than
// a folder. Empty when nothing does.
struct blocking {
  std::string path;
  bool folder = false;
};
std::optional<blocking> blockingEntry(const std::string& root, const std::string& rel) {
  for (size_t slash = rel.find('/');; slash = rel.find('/', slash + 1)) {
    const std::string part = rel.substr(0, slash);
    struct stat sb {};
    if (::lstat((root + "/" + part).c_str(), &sb) != 0) return std::nullopt;
    const bool folder = S_ISDIR(sb.st_mode);
    if (!folder || slash == std::string::npos) return blocking{part, folder};
  }
}

// Adds to out what git does not list below rel, a folder below root: rel
// when it holds nothing, else every folder below it that holds nothing, and
// every entry that is neither a folder, a file nor a link (a FIFO, a socket,
// a device). A repository of its own is not entered (it is named as its
// folder), and no link is followed. A folder that cannot be listed is named
// as its folder too: what it holds is unknown.
void addUnlistedEntries(const std::string& root, const std::string& rel,
                        std::set<std::string>& out) {
  const std::string abs = root + "/" + rel;
  auto dir = base::sys::OpenAt(AT_FDCWD, abs, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0, abs);
  if (!dir) {
    out.insert(rel);
    return;
  }
  auto names = base::ListDir(dir->get(), abs);
  if (!names || names->empty()) {
    out.insert(rel);
    return;
  }
  if (std::ranges::find(*names, ".git") != names->end()) return;
  for (const std::string& name : *names) {
    struct stat sb {};
    if (::fstatat(dir->get(), name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(sb.st_mode)) {
      addUnlistedEntries(root, rel + "/" + name, out);
    } else if (!S_ISREG(sb.st_mode) && !S_ISLNK(sb.st_mode)) {
      out.insert(rel + "/" + name);
    }
  }
}

}  // namespace

Result RunProgress(const Runner& runner, const base::Context& ctx, ProgressFunc progress,
                   const std::vector<std::string>& args) {
  Runner copy = runner;
  copy.Progress = std::move(progress);
  return copy.Run(ctx, args);
}

UpstreamRef SplitUpstream(std::string_view name, const std::vector<std::string>& remotes) {
  if (name.empty()) return {};
  const std::string* best = nullptr;
  for (const auto& remote : remotes) {
    if (remote.empty() || name.size() <= remote.size() + 1) continue;
    if (!name.starts_with(remote) || name[remote.size()] != '/') continue;
    if (!best || remote.size() > best->size()) best = &remote;
  }
  if (!best) return {"", std::string(name), true};
  return {*best, std::string(name.substr(best->size() + 1)), true};
}

UpstreamRef Upstream(const Runner& runner, const base::Context& ctx) {
  auto out =
      runner.Output(ctx, {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"});
  if (!out) return {};
  return SplitRemoteTracking(runner, ctx, base::TrimSpace(*out));
}

UpstreamRef SplitRemoteTracking(const Runner& runner, const base::Context& ctx,
                                std::string_view name) {
  if (name.empty()) return {};
  auto remotes = runner.Output(ctx, {"remote"});
  if (!remotes) return splitAtFirstSlash(name);
  return SplitUpstream(name, remoteNames(*remotes));
}

base::Err Fetch(const Runner& runner, const base::Context& ctx, std::string_view remote,
                ProgressFunc progress) {
  TRY(RefuseUnsafeRemote(remote));
  std::vector<std::string> args = {"fetch", "--prune", "--progress"};
  if (remote.empty()) {
    args.push_back("--all");
  } else {
    args.insert(args.end(), {"--end-of-options", std::string(remote)});
  }
  return RunProgress(runner, ctx, std::move(progress), args).Err;
}

base::Err FetchAllQuietly(const Runner& runner, const base::Context& ctx) {
  return runner.RunOK(ctx, {"fetch", "--prune", "--all"});
}

base::Err FetchTags(const Runner& runner, const base::Context& ctx, std::string_view remote,
                    ProgressFunc progress) {
  TRY(RefuseUnsafeRemote(remote));
  std::vector<std::string> args = {"fetch", "--tags", "--prune", "--progress"};
  if (base::TrimSpace(remote).empty()) {
    args.push_back("--all");
  } else {
    args.insert(args.end(), {"--end-of-options", std::string(remote)});
  }
  return RunProgress(runner, ctx, std::move(progress), args).Err;
}

base::Err PruneRemote(const Runner& runner, const base::Context& ctx, std::string_view remote) {
  std::string_view name = base::TrimSpace(remote);
  if (name.empty()) return base::New("prune requires a remote");
  TRY(RefuseUnsafeRemote(name));
  return runner.RunOK(ctx, {"remote", "prune", "--end-of-options", std::string(name)});
}

base::Err Pull(const Runner& runner, const base::Context& ctx, std::string_view remote,
               std::string_view branch, std::string_view mode, ProgressFunc progress) {
  TRY(RefuseUnsafeRemote(remote));
  TRY(RefuseOptionLike("branch", branch));
  std::vector<std::string> args = {"pull"};
  if (mode == "rebase") {
    args.push_back("--rebase");
  } else if (mode == "ff-only") {
    args.push_back("--ff-only");
  } else {
    args.push_back("--no-rebase");
  }
  if (!remote.empty()) {
    args.emplace_back(remote);
    if (!branch.empty()) args.emplace_back(branch);
  }
  return RunProgress(runner, ctx, std::move(progress), args).Err;
}

base::Err Push(const Runner& runner, const base::Context& ctx, std::string_view remote,
               std::string_view branch, const PushOptions& opts) {
  if (base::TrimSpace(remote).empty() || base::TrimSpace(branch).empty()) {
    return base::New("remote and branch are required");
  }
  TRY(RefuseUnsafeRemote(remote));
  TRY(RefuseOptionLike("branch", branch));
  std::vector<std::string> args = {"push", "--porcelain"};
  if (opts.ForceWithLease) args.push_back("--force-with-lease");
  if (opts.SetUpstream) args.push_back("-u");
  args.insert(args.end(), {"--end-of-options", std::string(remote), std::string(branch)});
  return RunProgress(runner, ctx, opts.Progress, args).Err;
}

base::Err PushRef(const Runner& runner, const base::Context& ctx, std::string_view remote,
                  std::string_view source, std::string_view destination,
                  const PushRefOptions& opts) {
  std::string_view name = base::TrimSpace(remote);
  std::string_view src = base::TrimSpace(source);
  std::string_view dst = base::TrimSpace(destination);
  if (name.empty() || src.empty() || dst.empty()) {
    return base::New("remote, source and destination are required");
  }
  TRY(RefuseUnsafeRemote(name));
  TRY(RefuseOptionLike("source", src));
  TRY(RefuseOptionLike("destination", dst));
  std::vector<std::string> args = {"push", "--porcelain"};
  if (opts.ForceWithLease) args.push_back("--force-with-lease");
  args.insert(args.end(), {"--end-of-options", std::string(name),
                           std::string(src) + ":refs/heads/" + std::string(dst)});
  return RunProgress(runner, ctx, nullptr, args).Err;
}

base::Err DeleteRemoteBranch(const Runner& runner, const base::Context& ctx,
                             std::string_view remote, std::string_view branch) {
  std::string_view name = base::TrimSpace(remote);
  std::string_view target = base::TrimSpace(branch);
  if (name.empty() || target.empty()) return base::New("remote and branch are required");
  TRY(RefuseUnsafeRemote(name));
  TRY(RefuseOptionLike("branch", target));
  // "--delete" goes before the remote so that "--end-of-options" can guard both.
  // The branch is named in full, as a push names it: a bare name would also
  // match a tag, and "refs/heads/x" would delete x rather than the branch of
  // that name.
  return runner.RunOK(ctx, {"push", "--delete", "--end-of-options", std::string(name),
                            "refs/heads/" + std::string(target)});
}

base::Result<std::vector<std::string>> IncomingOverUntracked(const Runner& runner,
                                                             const base::Context& ctx,
                                                             std::string_view remote,
                                                             std::string_view branch,
                                                             const std::string& root) {
  std::string tip = "@{upstream}";
  if (!remote.empty()) {
    TRY(RefuseUnsafeRemote(remote));
    TRY(RefuseOptionLike("branch", branch));
    std::vector<std::string> args = {"fetch", "--end-of-options", std::string(remote)};
    if (!branch.empty()) {
      args.emplace_back(branch);
      tip = "FETCH_HEAD";
    }
    TRY(runner.RunOK(ctx, args));
  }
  auto tipCommit = runner.Output(ctx, {"rev-parse", "--verify", "-q", tip + "^{commit}"});
  if (!tipCommit) return std::vector<std::string>{};
  const std::string incoming(base::TrimSpace(*tipCommit));

  // Paths the incoming side adds: all of its tree on an unborn branch, else
  // those added since the merge base (or against HEAD when there is none).
  base::Result<std::string> added = std::string();
  if (!runner.Output(ctx, {"rev-parse", "--verify", "-q", "HEAD^{commit}"})) {
    added = runner.Output(ctx, {"ls-tree", "-r", "-z", "--name-only", "--full-tree", incoming});
  } else {
    const std::vector<std::string> diff = {"diff",         "--name-only",     "-z",
                                           "--no-renames", "--diff-filter=A", "--no-ext-diff"};
    for (const std::vector<std::string>& revs :
         {std::vector<std::string>{"HEAD..." + incoming}, {"HEAD", incoming}}) {
      std::vector<std::string> args = diff;
      args.insert(args.end(), revs.begin(), revs.end());
      args.emplace_back("--");
      added = runner.Output(ctx, args);
      if (added) break;
    }
  }
  if (!added) return base::Fail(added.error());

  std::set<std::string> files;
  std::set<std::string> folders;
  for (const std::string& rel : nulNames(*added)) {
    if (auto entry = blockingEntry(root, rel)) {
      (entry->folder ? folders : files).insert(std::move(entry->path));
    }
  }
  if (files.empty() && folders.empty()) return std::vector<std::string>{};

  Runner literal = runner;
  literal.Dir = root;
  literal.LiteralPathspecs = true;
  // Drop the files the index tracks: git guards those itself.
  if (!files.empty()) {
    std::vector<std::string> args = {"ls-files", "-z", "--cached", "--"};
    args.insert(args.end(), files.begin(), files.end());
    auto tracked = literal.Output(ctx, args);
    if (!tracked) return base::Fail(tracked.error());
    for (const std::string& rel : nulNames(*tracked)) files.erase(rel);
  }
  // A folder in the way goes with everything below it that the index does
  // not track, ignored files included.
  if (!folders.empty()) {
    std::vector<std::string> args = {"ls-files", "-z", "--others", "--"};
    args.insert(args.end(), folders.begin(), folders.end());
    auto others = literal.Output(ctx, args);
    if (!others) return base::Fail(others.error());
    for (std::string& rel : nulNames(*others)) {
      // A repository nested below is named as its folder.
      if (rel.ends_with('/')) rel.pop_back();
      if (!rel.empty()) files.insert(std::move(rel));
    }
    // Git lists no folder that holds nothing, nor a FIFO or socket, yet
    // takes them away too.
    for (const std::string& folder : folders) addUnlistedEntries(root, folder, files);
  }
  return std::vector<std::string>(files.begin(), files.end());
}

}  // namespace larkspire::git

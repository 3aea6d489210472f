#include "git/clone.h"

#include <filesystem>
#include <system_error>

#include "base/file.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/args.h"
#include "git/remotes.h"

namespace larkspire::git {
namespace {

// Whether anything (a folder, a file, a link) may be at path. Only a clear
// "nothing there" counts as absent, so an unreadable path is never removed.
bool mayExist(const std::string& path) {
  std::error_code ec;
  auto st = std::filesystem::symlink_status(path, ec);
  if (ec) return ec != std::errc::no_such_file_or_directory;
  return st.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::vector<std::string> cloneArgs(std::string_view url, std::string_view dest,
                                   const CloneOptions& opts) {
  std::vector<std::string> args{"clone", "--progress"};
  if (opts.Depth > 0) args.push_back("--depth=" + std::to_string(opts.Depth));
  if (opts.RecurseSubmodules) args.emplace_back("--recurse-submodules");
  if (opts.Partial) args.emplace_back("--filter=blob:none");
  if (opts.SingleBranch) args.emplace_back("--single-branch");
  if (std::string_view b = base::TrimSpace(opts.Branch); !b.empty()) {
    args.push_back("--branch=" + std::string(b));
  }
  // "--" keeps a URL or folder that begins with "-" from being read as an option.
  args.emplace_back("--");
  args.emplace_back(url);
  args.emplace_back(dest);
  return args;
}

base::Err Clone(const Runner& runner, const base::Context& ctx, std::string_view url,
                std::string_view dest, ProgressFunc progress, const CloneOptions& opts) {
  if (base::TrimSpace(url).empty() || base::TrimSpace(dest).empty()) {
    return base::New("clone requires a url and destination");
  }
  TRY(RefuseUnsafeURL(url));
  TRY(RefuseOptionLike("branch", opts.Branch));

  // Git runs in the parent folder, where a relative destination would name a
  // folder below the parent instead of the one asked for.
  std::string target(dest);
  if (!target.starts_with('/')) target = TRY(base::AbsPath(target));
  std::string parent = base::DirName(target);
  TRY(base::MkdirAll(parent, 0755));
  bool existed = mayExist(target);

  Runner copy = runner;
  copy.Dir = parent;
  if (!copy.cache) copy.cache = std::make_shared<runnerCache>();
  auto args = cloneArgs(url, target, opts);
  base::Err err = RunProgress(copy, ctx, std::move(progress), args).Err;

  // Git removes what it made when it fails, but a killed git cannot.
  if (err && ctx.Done() && !existed) {
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
  }
  return err;
}

}  // namespace larkspire::git

/*
 * Writes a git command's output to a file that is replaced as a whole, and has git create, check,
 * list and fetch from bundle files. CreateBundle goes through WriteOutputTo, so a bundle is
 * replaced the same way, while BundleHeads passes git's listing to ParseBundleHeads, which skips
 * unusable lines instead of failing. No state is kept between calls.
 */
#include "git/exchange.h"

#include <fcntl.h>

#include <algorithm>
#include <set>

#include "base/file.h"
#include "base/strings.h"
#include "base/sys.h"

namespace larkspire::git {
namespace {

// Returns a view into path. "a/b.txt" gives "b.txt", a path without a slash comes back whole, and
// "out/" gives an empty name, which WriteOutputTo refuses.
std::string_view baseNameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// HEAD must match exactly and the prefixes include their last slash; refs/remotes/origin/main, for
// example, is "other".
std::string headKind(std::string_view ref) {
  if (ref == "HEAD") return "head";
  if (ref.starts_with("refs/heads/")) return "branch";
  if (ref.starts_with("refs/tags/")) return "tag";
  return "other";
}

}  // namespace

base::Err WriteOutputTo(const Runner& runner, const base::Context& ctx,
                        const std::vector<std::string>& args, const std::string& destination,
                        mode_t mode) {
  const std::string name(baseNameOf(destination));
  // Refused before the folder is opened or git runs: none of these can name a file inside the
  // folder.
  if (name.empty() || name == "." || name == "..") {
    return base::Errorf("{}: not a file name", base::Quote(destination));
  }
  // ReplaceAt borrows this descriptor, so dir has to stay open until it returns.
  base::UniqueFd dir = TRY(base::sys::OpenAt(AT_FDCWD, base::DirName(destination),
                                             O_RDONLY | O_DIRECTORY, 0, destination));
  return base::ReplaceAt(
      dir.get(), name, mode,
      [&](int fd) -> base::Err {
        base::Err writeErr;
        base::Err runErr = runner.StreamChunks(
            ctx,
            [&](std::string_view chunk) {
              writeErr = base::WriteAll(fd, chunk, destination);
              // A failed write returns false, which ends the stream early.
              return !writeErr;
            },
            [] {}, args);
        // The write error goes first: stopping the stream can make the run fail as well, and that
        // later error would hide the cause.
        return writeErr ? writeErr : runErr;
      },
      destination);
}

bool bundleSHA(std::string_view text) {
  if (text.size() != 40 && text.size() != 64) return false;
  return std::ranges::all_of(text, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

std::vector<BundleHead> ParseBundleHeads(std::string_view text) {
  std::vector<BundleHead> out;
  std::set<std::string, std::less<>> seen;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // At the last line without a line feed text must be emptied explicitly: npos + 1 wraps to 0,
    // and substr(0) would give the same text again without end.
    text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string> fields = base::Fields(line);
    // The count is tested first because the other tests index fields. A malformed line never
    // reaches seen, so a good line for the same ref can still follow.
    if (fields.size() != 2 || !bundleSHA(fields[0]) || seen.contains(fields[1])) continue;
    seen.insert(fields[1]);
    // Worked out before the push below moves the ref name away.
    std::string kind = headKind(fields[1]);
    out.push_back(BundleHead{
        .Ref = std::move(fields[1]), .SHA = std::move(fields[0]), .Kind = std::move(kind)});
  }
  return out;
}

base::Err CreateBundle(const Runner& runner, const base::Context& ctx, std::string_view destination,
                       const std::vector<std::string>& revisions) {
  // File names are literal: only an empty one is missing.
  if (destination.empty()) return base::New("bundle destination is required");
  if (revisions.empty()) return base::New("bundle requires at least one ref");
  // Git writes the bundle to its standard output ("-"), so the file is ours
  // to write: whole or not at all, never through a link planted beside it.
  std::vector<std::string> args{"bundle", "create", "--quiet", "--", "-"};
  // Git takes the first argument after "--" as the bundle file and the rest as revisions, so these
  // must follow "-".
  args.insert(args.end(), revisions.begin(), revisions.end());
  return WriteOutputTo(runner, ctx, args, std::string(destination), 0644);
}

base::Err VerifyBundle(const Runner& runner, const base::Context& ctx, std::string_view path) {
  // "--" keeps a path that begins with a dash from being read as an option.
  return runner.RunOK(ctx, {"bundle", "verify", "--", std::string(path)});
}

base::Result<std::vector<BundleHead>> BundleHeads(const Runner& runner, const base::Context& ctx,
                                                  std::string_view path) {
  auto out = runner.Output(ctx, {"bundle", "list-heads", "--", std::string(path)});
  // Git's failure is passed on, so an empty list means that no head was kept, not that the listing
  // failed.
  if (!out) return base::Fail(out.error());
  return ParseBundleHeads(*out);
}

base::Err FetchBundle(const Runner& runner, const base::Context& ctx, std::string_view path,
                      const std::vector<std::string>& refspecs) {
  // Tested before the refspecs, so an empty path is an error even when there is nothing to fetch.
  if (path.empty()) return base::New("bundle path is required");
  if (refspecs.empty()) return nullptr;
  // Neither pruning nor submodule fetches, whatever the configuration says:
  // the fetch writes the refspecs' refs and nothing else, and stays offline.
  std::vector<std::string> args{"fetch", "--no-tags",      "--no-prune", "--no-recurse-submodules",
                                "--",    std::string(path)};
  args.insert(args.end(), refspecs.begin(), refspecs.end());
  return runner.RunOK(ctx, args);
}

}  // namespace larkspire::git

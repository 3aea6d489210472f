/*
 * Runs git commands through a Runner and turns their text output into plain values. Short outputs
 * are read whole and handed to a parser that works on the text alone, so it can be tried without a
 * repository. The object listing and the untracked files may be large, so they are read piece by
 * piece through callbacks that return false to stop git early. The parsers skip lines they cannot
 * read instead of failing, and no state is kept between calls.
 */
#include "git/maintenance.h"

#include <array>

#include "base/strings.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// True for an empty string too, so the caller has to check the length as well.
bool isHex(std::string_view s) {
  for (char c : s) {
    bool digit = c >= '0' && c <= '9';
    bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!digit && !letter) return false;
  }
  return true;
}

// The trimmed, non-empty lines of out.
std::vector<std::string> lines(std::string_view out) {
  std::vector<std::string> found;
  // The loop ends because nextLine takes the line it returns off the front of out.
  while (!out.empty()) {
    std::string_view line = base::TrimSpace(nextLine(out));
    if (!line.empty()) found.emplace_back(line);
  }
  return found;
}

}  // namespace

base::Result<std::string> CountObjects(const Runner& runner, const base::Context& ctx) {
  return runner.Output(ctx, {"count-objects", "-vH"});
}

base::Err GC(const Runner& runner, const base::Context& ctx) {
  return runner.RunOK(ctx, {"gc", "--quiet"});
}

Result Fsck(const Runner& runner, const base::Context& ctx) {
  return runner.Run(ctx, {"fsck", "--no-progress", "--no-dangling"});
}

// When one of the two streams is empty, the joining line feed is trimmed away with the outer white
// space.
std::string CombinedOutput(const Result& result) {
  return std::string(base::TrimSpace(result.Stdout + "\n" + result.Stderr));
}

std::optional<ListedObject> parseListedObject(std::string_view line) {
  size_t blank = line.find(' ');
  // Without a blank, blank is npos and the whole line is taken as the id.
  std::string_view id = line.substr(0, blank);
  if ((id.size() != 40 && id.size() != 64) || !isHex(id)) return std::nullopt;
  // Only the first blank separates, so an id followed by " dir/a b.txt" gives the path "dir/a
  // b.txt".
  std::string_view path = blank == std::string_view::npos ? "" : line.substr(blank + 1);
  return ListedObject{std::string(id), std::string(path)};
}

base::Result<ObjectListing> ListObjects(const Runner& runner, const base::Context& ctx,
                                        size_t limit) {
  ObjectListing listing;
  // A starting capacity to spare early reallocations, not a bound on the listing.
  listing.Objects.reserve(4096);
  TRY(runner.StreamStdout(ctx,
                          [&](std::string_view line) {
                            if (auto object = parseListedObject(line))
                              listing.Objects.push_back(std::move(*object));
                            // Reaching the limit counts as cut: more objects may follow.
                            if (listing.Objects.size() >= limit) {
                              // With five objects and a limit of 5, the fifth one sets this
                              // although nothing follows it.
                              listing.Limited = true;
                              return false;
                            }
                            return true;
                          },
                          {"rev-list", "--objects", "--all"}));
  return listing;
}

std::vector<ObjectInfo> parseObjectInfos(std::string_view out) {
  std::vector<ObjectInfo> infos;
  while (!out.empty()) {
    std::vector<std::string> fields = base::Fields(nextLine(out));
    // A found object has three fields, as in "<id> blob 6"; a missing one has only "<id> missing".
    // A record whose size is no number is dropped.
    if (fields.size() >= 3) {
      if (auto size = parseInt64(fields[2])) {
        infos.push_back(ObjectInfo{fields[0], fields[1], *size});
      }
    } else if (fields.size() == 2 && fields[1] == "missing") {
      infos.push_back(ObjectInfo{fields[0], "missing", 0});
    }
  }
  return infos;
}

base::Result<std::vector<ObjectInfo>> ObjectInfos(const Runner& runner, const base::Context& ctx,
                                                  const std::vector<std::string>& ids) {
  // With nothing to ask, git is not started at all.
  if (ids.empty()) return std::vector<ObjectInfo>{};
  std::string input;
  // 40 digits and a line feed for each id; with 64-digit ids the string grows past this.
  input.reserve(ids.size() * 41);
  for (const auto& id : ids) {
    input += id;
    input += '\n';
  }
  // The format fixes the field order that parseObjectInfos relies on: name, type, size.
  Result r = runner.RunStdin(
      ctx, input, {"cat-file", "--batch-check=%(objectname) %(objecttype) %(objectsize)"});
  if (r.Err) return base::Fail(r.Err);
  return parseObjectInfos(r.Stdout);
}

base::Result<std::vector<std::string>> MergedBranches(const Runner& runner,
                                                      const base::Context& ctx) {
  // Not `branch --merged`: with HEAD detached it lists "(HEAD detached at
  // …)" as if it were a branch. Full names stay unambiguous beside tags.
  auto out = TRY(runner.Output(
      ctx, {"for-each-ref", "--merged=HEAD", "--format=%(refname:lstrip=2)", "refs/heads"}));
  return lines(out);
}

std::string CurrentBranch(const Runner& runner, const base::Context& ctx) {
  auto out = runner.Output(ctx, {"symbolic-ref", "-q", "HEAD"});
  // A detached HEAD makes symbolic-ref fail, and any other failure gives the same empty name, so
  // the caller cannot tell them apart.
  if (!out) return {};
  std::string_view ref = base::TrimSpace(*out);
  if (!ref.starts_with("refs/heads/")) return {};
  ref.remove_prefix(std::string_view("refs/heads/").size());
  return std::string(ref);
}

bool HeadResolves(const Runner& runner, const base::Context& ctx) {
  // False on a new branch without commits, where HEAD names a branch that does not exist yet, and
  // also when the command fails for another reason, such as cancellation.
  return !runner.Run(ctx, {"rev-parse", "-q", "--verify", "HEAD^{commit}"}).Err;
}

std::vector<BranchUpstream> parseBranchUpstreams(std::string_view out) {
  std::vector<BranchUpstream> branches;
  while (!out.empty()) {
    // The line must be split before it is trimmed: "feature\t\t\t" has four fields, but trimmed
    // first it would have one and the branch would be lost.
    std::string_view line = nextLine(out);
    std::array<std::string_view, 4> fields;
    size_t n = splitN(line, '\t', fields);
    if (n < 3) continue;
    branches.push_back(BranchUpstream{std::string(base::TrimSpace(fields[0])),
                                      std::string(base::TrimSpace(fields[1])),
                                      std::string(base::TrimSpace(fields[2])),
                                      n > 3 ? std::string(base::TrimSpace(fields[3])) : ""});
  }
  return branches;
}

base::Result<std::vector<BranchUpstream>> BranchUpstreams(const Runner& runner,
                                                          const base::Context& ctx) {
  auto out = TRY(
      runner.Output(ctx, {"for-each-ref", "refs/heads",
                          "--format=%(refname:lstrip=2)%09%(upstream:short)%09%(upstream:track)%09"
                          "%(upstream:remotename)"}));
  return parseBranchUpstreams(out);
}

base::Result<bool> IsShallowRepository(const Runner& runner, const base::Context& ctx) {
  auto out = TRY(runner.Output(ctx, {"rev-parse", "--is-shallow-repository"}));
  return base::TrimSpace(out) == "true";
}

base::Result<bool> HasPromisorRemote(const Runner& runner, const base::Context& ctx) {
  Result r = runner.Run(ctx, {"config", "--get-regexp", "^remote\\..*\\.promisor$"});
  if (r.Err) {
    // Git exits with 1 when no key matches. The context is checked too, so that a cancelled run is
    // not taken for that answer.
    if (r.ExitCode == 1 && !ctx.Err()) return false;  // no such key
    return base::Fail(r.Err);
  }
  for (const auto& line : lines(r.Stdout)) {
    // Each line is a key, a blank and the value; lower-casing lets "TRUE" match as well.
    if (base::ToLower(line).ends_with(" true")) return true;
  }
  return false;
}

base::Err StreamUntracked(const Runner& runner, const base::Context& ctx,
                          const std::function<bool(std::string_view)>& onPath) {
  std::string pending;  // a path cut by the end of a chunk
  bool stopped = false;
  return runner.StreamChunks(
      ctx,
      [&](std::string_view chunk) {
        // A chunk may end anywhere: "a\0b" followed by "c\0" gives the paths "a" and "bc".
        while (!chunk.empty()) {
          size_t nul = chunk.find('\0');
          if (nul == std::string_view::npos) {
            pending.append(chunk);
            return true;
          }
          pending.append(chunk.substr(0, nul));
          chunk.remove_prefix(nul + 1);
          std::string path = std::move(pending);
          // A moved-from string has unspecified contents, so it is cleared before the next path is
          // gathered.
          pending.clear();
          if (!path.empty() && !onPath(path)) {
            // Keeps the closing callback below from calling onPath again after it asked to stop.
            stopped = true;
            return false;
          }
        }
        return true;
      },
      [&] {
        // Hands over a last path that no NUL followed. The answer of onPath is ignored, as nothing
        // is left to stop.
        if (!stopped && !pending.empty()) onPath(pending);
      },
      {"ls-files", "-z", "--full-name", "--others", "--exclude-standard"});
}

}  // namespace larkspire::git

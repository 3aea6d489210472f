#pragma once

// Maintenance and health reads of a repository: the object count, gc, the
// integrity check, the object listing with sizes, merged branches, branches
// whose upstream is gone, shallow and partial clones, untracked files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "git/runner.h"

namespace larkspire::git {

// What `count-objects -vH` prints (key, colon, blank, value per line).
base::Result<std::string> CountObjects(const Runner& runner, const base::Context& ctx);

// `gc --quiet`.
base::Err GC(const Runner& runner, const base::Context& ctx);

// `fsck --no-progress --no-dangling`: dangling objects are normal leftovers
// that gc collects, not damage. Both outputs are kept also on failure.
Result Fsck(const Runner& runner, const base::Context& ctx);

// Standard output, a line feed and standard error, trimmed of white space
// around them.
std::string CombinedOutput(const Result& result);

// One object of the listing of everything reachable, with the path it was
// reached by (empty for commits and root trees).
struct ListedObject {
  std::string ID;
  std::string Path;

  friend bool operator==(const ListedObject&, const ListedObject&) = default;
};

struct ObjectListing {
  std::vector<ListedObject> Objects;
  bool Limited = false;  // the listing stopped at its limit
};

// The objects `rev-list --objects --all` lists, read as a stream and cut at
// limit objects. Lines whose first word is no full object name are skipped.
base::Result<ObjectListing> ListObjects(const Runner& runner, const base::Context& ctx,
                                        size_t limit);

// The type and size of one object as `cat-file --batch-check` reports them.
struct ObjectInfo {
  std::string ID;
  std::string Type;  // "missing" when git has no such object
  int64_t Size = 0;

  friend bool operator==(const ObjectInfo&, const ObjectInfo&) = default;
};

// Types and sizes of ids, asked of one cat-file process; objects git cannot
// find come back with Type "missing".
base::Result<std::vector<ObjectInfo>> ObjectInfos(const Runner& runner, const base::Context& ctx,
                                                  const std::vector<std::string>& ids);

// The local branches merged into HEAD (names without "refs/heads/"), in
// git's order.
base::Result<std::vector<std::string>> MergedBranches(const Runner& runner,
                                                      const base::Context& ctx);

// The name of the branch HEAD names, without "refs/heads/"; empty when HEAD
// is detached.
std::string CurrentBranch(const Runner& runner, const base::Context& ctx);

// HEAD names a commit.
bool HeadResolves(const Runner& runner, const base::Context& ctx);

// A local branch with its upstream, git's tracking state ("[gone]",
// "[ahead 1]", or empty) and the remote of the upstream ("." for a local
// branch; a remote's name may hold "/", so it is never cut from Upstream).
struct BranchUpstream {
  std::string Name;
  std::string Upstream;
  std::string Track;
  std::string Remote;

  friend bool operator==(const BranchUpstream&, const BranchUpstream&) = default;
};

base::Result<std::vector<BranchUpstream>> BranchUpstreams(const Runner& runner,
                                                          const base::Context& ctx);

// `rev-parse --is-shallow-repository`.
base::Result<bool> IsShallowRepository(const Runner& runner, const base::Context& ctx);

// Some remote has `remote.<name>.promisor` true: a partial clone. No such key
// is no failure.
base::Result<bool> HasPromisorRemote(const Runner& runner, const base::Context& ctx);

// Hands the untracked, not ignored files of the work tree to onPath one at a
// time, each exactly as named from the work-tree root (NUL-separated, so no
// quoting); onPath returns false to stop, which is not an error. The runner
// must run in the work-tree root.
base::Err StreamUntracked(const Runner& runner, const base::Context& ctx,
                          const std::function<bool(std::string_view)>& onPath);

// One line of a `rev-list --objects` listing: a full object name (40 or 64
// hexadecimal digits), then a blank and the path when there is one.
std::optional<ListedObject> parseListedObject(std::string_view line);
// The records of a `cat-file --batch-check` output in ObjectInfos' format.
std::vector<ObjectInfo> parseObjectInfos(std::string_view out);
// The lines of a `for-each-ref` output in BranchUpstreams' format.
std::vector<BranchUpstream> parseBranchUpstreams(std::string_view out);

}  // namespace larkspire::git

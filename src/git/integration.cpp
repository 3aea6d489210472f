#include "git/integration.h"

#include <algorithm>
#include <charconv>
#include <span>
#include <tuple>

#include "base/strings.h"
#include "git/args.h"
#include "git/hook_trace.h"
#include "git/parse_util.h"

namespace larkspire::git {
namespace {

// One field each for the full name, short name, object name, upstream, HEAD
// marker, committer time and subject; every field ends in a NUL. The names
// are the references without "refs/heads/" or "refs/remotes/": git's short
// form turns a branch that shares its name with a tag into "heads/<name>",
// which names no branch.
constexpr std::string_view kBranchFormat =
    "--format=%(refname)%00%(refname:lstrip=2)%00%(objectname)%00%(upstream:lstrip=2)%00%(HEAD)%00"
    "%(committerdate:unix)%00%(subject)%00";

// The fields of kBranchFormat that need no commit; the others stay empty.
constexpr std::string_view kBranchRefFormat =
    "--format=%(refname)%00%(refname:lstrip=2)%00%(objectname)%00%00%(HEAD)%00%00%00";

constexpr std::string_view kRemotesPrefix = "refs/remotes/";

// Calls f with every line of out (split at LF, one trailing CR dropped).
template <class F>
void forEachLine(std::string_view out, F&& f) {
  while (!out.empty()) {
    size_t lf = out.find('\n');
    std::string_view line = out.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    f(line);
    if (lf == std::string_view::npos) break;
    out.remove_prefix(lf + 1);
  }
}

// value trimmed; a plain error with blankText when nothing is left.
base::Result<std::string> trimmedRevision(std::string_view value, std::string_view blankText) {
  value = base::TrimSpace(value);
  if (value.empty()) return base::Fail(base::New(std::string(blankText)));
  return std::string(value);
}

// command, "--end-of-options" and the revisions. A revision that git would
// read as an option is refused (what names it) and nothing runs.
base::Err runOnRevisions(const Runner& runner, const base::Context& ctx,
                         std::vector<std::string> command, std::string_view what,
                         std::span<const std::string> revisions) {
  for (const std::string& rev : revisions) TRY(RefuseOptionLike(what, rev));
  command.push_back("--end-of-options");
  command.insert(command.end(), revisions.begin(), revisions.end());
  return runner.RunOK(ctx, command);
}

bool isRemoteSymbolicHead(std::string_view fullName) {
  return fullName.starts_with(kRemotesPrefix) && fullName.ends_with("/HEAD");
}

}  // namespace

base::Result<int64_t> parseLeadingInt64(std::string_view text) {
  text = base::TrimSpace(text);
  // from_chars reads a "-" of its own, but no "+".
  size_t from = text.starts_with('+') ? 1 : 0;
  size_t digits = text.starts_with('+') || text.starts_with('-') ? 1 : 0;
  size_t end = digits;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == digits) return base::Fail(base::Errorf("not a number: {}", base::Quote(text)));
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + from, text.data() + end, value, 10);
  if (ec != std::errc()) {
    return base::Fail(base::Errorf("number out of range: {}", base::Quote(text.substr(0, end))));
  }
  return value;
}

std::pair<int64_t, int64_t> parseLeftRight(std::string_view out) {
  std::vector<std::string> words = base::Fields(out);
  if (words.size() != 2) return {0, 0};
  return {parseLeadingInt64(words[0]).value_or(0), parseLeadingInt64(words[1]).value_or(0)};
}

std::vector<BranchInfo> parseBranches(std::string_view out) {
  std::vector<BranchInfo> branches;
  forEachLine(out, [&](std::string_view line) {
    if (line.empty()) return;
    // Seven fields, each ended by a NUL, leave an empty eighth.
    std::string_view f[8];
    size_t n = splitN(line, '\0', f);
    if (n < 6 || isRemoteSymbolicHead(f[0])) return;
    BranchInfo b;
    b.Name = f[1];
    b.Hash = f[2];
    b.Upstream = f[3];
    b.Current = f[4] == "*";
    b.Remote = f[0].starts_with(kRemotesPrefix);
    if (auto sec = parseLeadingInt64(f[5]); sec && *sec > 0) {
      b.Time = base::Time::FromUnix(*sec, 0).Local();
    }
    if (n > 6) b.LastSubject = f[6];
    branches.push_back(std::move(b));
  });
  return branches;
}

base::Result<CommitResult> Commit(const Runner& runner, const base::Context& ctx,
                                  std::string_view message, const CommitOptions& opts) {
  // The message never passes an editor, so nothing in it is a comment: strip
  // would delete lines such as "#42 fix crash". Whitespace cleanup only drops
  // surrounding blank lines and trailing white space.
  std::vector<std::string> args = {"commit", "-F", "-", "--cleanup=whitespace"};
  if (opts.Amend) args.push_back("--amend");
  if (opts.Signoff) args.push_back("--signoff");
  if (opts.AllowEmpty) args.push_back("--allow-empty");
  if (opts.NoVerify) args.push_back("--no-verify");
  // The key is glued to "-S", so it can never be read as an option of its own.
  if (opts.Sign) args.push_back("-S" + std::string(base::TrimSpace(opts.SigningKey)));
  TRY(RunStdinTracingHooks(runner, ctx, message, args).Err);

  const std::string head = TRY(runner.Output(
      ctx, {"log", "-1", "--format=%H%x00%h%x00%B", "--end-of-options", "HEAD", "--"}));
  const size_t hashEnd = head.find('\0');
  const size_t shortEnd = hashEnd == std::string::npos ? hashEnd : head.find('\0', hashEnd + 1);
  if (shortEnd == std::string::npos) return base::Fail(base::New("unexpected log output"));
  CommitResult result;
  result.Hash = head.substr(0, hashEnd);
  result.Short = head.substr(hashEnd + 1, shortEnd - hashEnd - 1);
  result.Message = head.substr(shortEnd + 1);
  // The line feed the log ends its record with.
  if (result.Message.ends_with('\n')) result.Message.pop_back();
  return result;
}

base::Err UndoLastCommit(const Runner& runner, const base::Context& ctx) {
  base::Err reset = runner.RunOK(ctx, {"reset", "--soft", "HEAD^1"});
  if (!reset) return nullptr;
  // Only the first commit of a branch may be undone by deleting the branch:
  // HEAD names a commit without a parent and HEAD is a branch, not detached.
  bool firstOfBranch = !runner.RunOK(ctx, {"rev-parse", "--verify", "HEAD"}) &&
                       runner.RunOK(ctx, {"rev-parse", "--verify", "HEAD^1"}) &&
                       !runner.RunOK(ctx, {"symbolic-ref", "-q", "HEAD"});
  if (!firstOfBranch) return reset;
  return runner.RunOK(ctx, {"update-ref", "-d", "HEAD"});
}

base::Result<std::vector<std::string>> BranchesContaining(const Runner& runner,
                                                          const base::Context& ctx,
                                                          std::string_view commit) {
  TRY(RefuseOptionLike("commit", commit));
  // Glued to its option: "--contains" takes an optional value and would let a
  // separate argument that looks like an option pass as one. Columns
  // (column.ui) would put several names on one line.
  std::string out =
      TRY(runner.Output(ctx, {"branch", "--all", "--no-column", "--contains=" + std::string(commit),
                              "--format=%(refname:short)"}));
  std::vector<std::string> names;
  forEachLine(out, [&](std::string_view line) {
    std::string_view name = base::TrimSpace(line);
    if (name.empty() || name.ends_with("/HEAD")) return;
    names.emplace_back(name);
  });
  return names;
}

base::Result<std::vector<BranchInfo>> Branches(const Runner& runner, const base::Context& ctx) {
  std::string out = TRY(runner.Output(
      ctx, {"for-each-ref", std::string(kBranchFormat), "refs/heads", "refs/remotes"}));
  std::vector<BranchInfo> branches = parseBranches(out);
  for (BranchInfo& b : branches) {
    if (b.Upstream.empty()) continue;
    // A distance that cannot be computed (the upstream is gone) stays 0. The
    // closing "--" keeps git from reading the range as a file name.
    // The upstream as git finds it for the branch: its short name may
    // resolve to a tag of the same name, and "@{upstream}" takes only a
    // branch name.
    const std::string upstream = b.Name + "@{upstream}";
    auto counts = runner.Output(ctx, {"rev-list", "--left-right", "--count", "--end-of-options",
                                      upstream + "..." + b.Hash, "--"});
    if (counts) std::tie(b.Behind, b.Ahead) = parseLeftRight(*counts);
  }
  std::stable_sort(branches.begin(), branches.end(), [](const BranchInfo& a, const BranchInfo& b) {
    return std::forward_as_tuple(!a.Current, a.Remote, a.Name) <
           std::forward_as_tuple(!b.Current, b.Remote, b.Name);
  });
  return branches;
}

base::Result<std::pair<int64_t, int64_t>> UpstreamDistance(const Runner& runner,
                                                           const base::Context& ctx) {
  std::string out = TRY(runner.Output(ctx, {"rev-list", "--left-right", "--count",
                                            "--end-of-options", "@{upstream}...HEAD", "--"}));
  const auto [behind, ahead] = parseLeftRight(out);
  return std::pair{ahead, behind};
}

base::Result<std::vector<BranchInfo>> BranchRefs(const Runner& runner, const base::Context& ctx) {
  std::string out = TRY(runner.Output(
      ctx, {"for-each-ref", std::string(kBranchRefFormat), "refs/heads", "refs/remotes"}));
  std::vector<BranchInfo> branches = parseBranches(out);
  std::stable_sort(branches.begin(), branches.end(), [](const BranchInfo& a, const BranchInfo& b) {
    return std::forward_as_tuple(!a.Current, a.Remote, a.Name) <
           std::forward_as_tuple(!b.Current, b.Remote, b.Name);
  });
  return branches;
}

base::Err Merge(const Runner& runner, const base::Context& ctx, std::string_view branch) {
  const std::string rev(branch);
  return runOnRevisions(runner, ctx, {"merge", "--no-edit"}, "branch", {&rev, 1});
}

base::Err MergeInto(const Runner& runner, const base::Context& ctx, std::string_view branch,
                    const MergeOptions& opts) {
  std::string rev = TRY(trimmedRevision(branch, "merge requires a branch"));
  std::vector<std::string> command = {"merge", "--no-edit"};
  if (opts.Squash) {
    command = {"merge", "--squash"};
  } else if (opts.NoFF) {
    command = {"merge", "--no-ff", "--no-edit"};
  }
  return runOnRevisions(runner, ctx, std::move(command), "branch", {&rev, 1});
}

base::Err Rebase(const Runner& runner, const base::Context& ctx, std::string_view upstream) {
  std::string rev = TRY(trimmedRevision(upstream, "rebase requires an upstream"));
  return runOnRevisions(runner, ctx, {"rebase"}, "upstream", {&rev, 1});
}

base::Err CherryPick(const Runner& runner, const base::Context& ctx, std::string_view commit) {
  std::string rev = TRY(trimmedRevision(commit, "cherry-pick requires a commit"));
  return runOnRevisions(runner, ctx, {"cherry-pick"}, "commit", {&rev, 1});
}

base::Err CherryPickMany(const Runner& runner, const base::Context& ctx,
                         const std::vector<std::string>& commits) {
  if (commits.empty()) return base::New("cherry-pick requires at least one commit");
  return runOnRevisions(runner, ctx, {"cherry-pick"}, "commit", commits);
}

base::Err Revert(const Runner& runner, const base::Context& ctx, std::string_view commit) {
  std::string rev = TRY(trimmedRevision(commit, "revert requires a commit"));
  return runOnRevisions(runner, ctx, {"revert", "--no-edit"}, "commit", {&rev, 1});
}

base::Err RevertMany(const Runner& runner, const base::Context& ctx,
                     const std::vector<std::string>& commits) {
  if (commits.empty()) return base::New("revert requires at least one commit");
  return runOnRevisions(runner, ctx, {"revert", "--no-edit"}, "commit", commits);
}

base::Err RevertMerge(const Runner& runner, const base::Context& ctx, std::string_view commit,
                      int64_t parent) {
  std::string rev = TRY(trimmedRevision(commit, "revert requires a commit"));
  if (parent <= 0) return base::New("revert parent must be 1 or greater");
  return runOnRevisions(runner, ctx, {"revert", "--no-edit", "-m", std::to_string(parent)},
                        "commit", {&rev, 1});
}

base::Result<int64_t> CommitCount(const Runner& runner, const base::Context& ctx,
                                  std::string_view revision) {
  TRY(RefuseOptionLike("revision", revision));
  // The closing "--" keeps git from reading the revision as a file name.
  std::string out = TRY(
      runner.Output(ctx, {"rev-list", "--count", "--end-of-options", std::string(revision), "--"}));
  return parseLeadingInt64(out);
}

}  // namespace larkspire::git

// The push preflight scan: resolves a push target, chooses the comparison
// base, and reports what the push would publish. Reads local objects only
// and takes no lock.

#include "service/pushsafety/push_preflight.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "apperr/error.h"
#include "base/strings.h"
#include "config/store.h"
#include "git/sync.h"
#include "service/core/classify.h"
#include "service/core/digest.h"
#include "service/core/repo_state.h"
#include "service/core/validate.h"
#include "service/pushsafety/push_content.h"
#include "service/pushsafety/push_gate.h"
#include "service/pushsafety/push_safety.h"

namespace larkspire::service {
namespace {

using model::PushPreflightIssue;
using model::PushPreflightTag;
using model::PushTarget;

// A large added file.
struct preflightBlob {
  // Path as Git lists it relative to the repository root, the same form used to look up its
  // attributes.
  std::string path;
  int64_t size = 0;
};

// One local tag and the commit it points at (annotated tags peeled).
struct preflightTagRef {
  std::string name;
  std::string commit;
  std::string object;  // the tag object of an annotated tag; empty for a lightweight one
};

// A comparison base: the label shown (remote and branch) and its commit.
struct preflightBase {
  std::string label;
  std::string commit;
};

// For a target that does not resolve to something pushable, such as a missing branch name or a
// HEAD without a commit.
base::Err refError(std::string msg) {
  return apperr::New(apperr::codes::PushPreflightRef, kPreflightOp, std::move(msg));
}

// For a repository state in which the scan cannot be carried out, as opposed to a wrong target.
base::Err unsupported(std::string msg) {
  return apperr::New(apperr::codes::PushPreflightUnsupported, kPreflightOp, std::move(msg));
}

// Empty pieces are kept, so "a,b," split on a comma gives "a", "b" and "", and an empty input
// gives one empty piece. Callers therefore skip blanks or rely on the field count. The pieces are
// views into s, which must outlive them.
std::vector<std::string_view> splitOn(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // The test is <= so that a separator at the very end still yields its empty last piece; start
  // then becomes size + 1 and the loop ends.
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string_view::npos) end = s.size();
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The whole text must be one decimal number: "12" gives 12, while "", "12x", " 12" and a value
// beyond int64_t give nullopt. A minus sign is accepted, so callers that need a size check for
// negatives themselves.
std::optional<int64_t> parseCount(std::string_view text) {
  int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The commit a revision names; empty when it names none or Git fails.
std::string commitOf(const base::Context& ctx, const git::Runner& runner, const std::string& rev) {
  // The ^{commit} suffix peels an annotated tag to its commit and makes anything that is not a
  // commit fail, and --end-of-options keeps a revision with a leading dash from being read as a
  // flag.
  auto out = runner.Output(
      ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options", rev + "^{commit}"});
  if (!out) return {};
  return std::string(base::TrimSpace(*out));
}

// The current branch; empty on a detached HEAD or any failure.
std::string currentBranch(const base::Context& ctx, const git::Runner& runner) {
  auto out = runner.Output(ctx, {"symbolic-ref", "--short", "-q", "HEAD"});
  if (!out) return {};
  return std::string(base::TrimSpace(*out));
}

// Output of a command that must succeed; failures are classified.
base::Result<std::string> mustOutput(const base::Context& ctx, const git::Runner& runner,
                                     const std::vector<std::string>& args) {
  auto out = runner.Output(ctx, args);
  if (!out) return base::Fail(classify(ctx, kPreflightOp, out.error()));
  return out;
}

base::Result<std::vector<preflightTagRef>> listTags(const base::Context& ctx,
                                                    const git::Runner& runner) {
  // One tab-separated line per tag: short name, object type, object id, and the peeled id, which
  // is blank for a lightweight tag. The fixed sort order matters because tagFingerprint hashes the
  // tags in the order returned here.
  std::string out = TRY(
      mustOutput(ctx, runner,
                 {"for-each-ref", "--sort=refname",
                  "--format=%(refname:strip=2)%09%(objecttype)%09%(objectname)%09%(*objectname)",
                  "refs/tags"}));
  std::vector<preflightTagRef> tags;
  for (auto line : splitOn(out, '\n')) {
    if (base::TrimSpace(line).empty()) continue;
    auto fields = splitOn(line, '\t');
    // A lightweight tag's line ends in a tab, and splitOn turns that into an empty fourth field,
    // so four fields are expected for both kinds of tag.
    if (fields.size() < 4 || fields[0].empty()) continue;
    std::string_view commit = fields[3];
    // Only a lightweight tag lacks a peeled id. When it points straight at a commit, its own
    // object id is that commit; when it points at a blob or tree, commit stays empty and the tag
    // is left out of the list.
    if (commit.empty() && fields[1] == "commit") commit = fields[2];
    if (commit.empty()) continue;
    tags.push_back({std::string(fields[0]), std::string(commit),
                    fields[1] == "tag" ? std::string(fields[2]) : std::string()});
  }
  return tags;
}

// The messages of the annotated tags among tags, by name: the text of each
// tag object after its header, read in one batch.
base::Result<std::map<std::string, std::string, std::less<>>> tagMessages(
    const base::Context& ctx, const git::Runner& runner, const std::vector<preflightTagRef>& tags) {
  std::map<std::string, std::string, std::less<>> out;
  std::string request;
  // The tags asked about, in request order. cat-file answers in the same order, which is how each
  // reply is matched to its tag; the pointers refer into tags.
  std::vector<const preflightTagRef*> asked;
  for (const auto& t : tags) {
    if (t.object.empty()) continue;
    request += t.object + "\n";
    asked.push_back(&t);
  }
  // With no annotated tags there is nothing to ask, so no Git process is started.
  if (asked.empty()) return out;
  auto objects = runner.RunStdin(ctx, request, {"cat-file", "--batch"});
  if (objects.Err) return base::Fail(classify(ctx, kPreflightOp, objects.Err));
  std::string_view rest = objects.Stdout;
  // Each reply is a header "<id> <type> <size>", a line feed, exactly size bytes and one more line
  // feed. The body is cut by its size and not by lines, because a tag message can itself contain
  // line feeds.
  for (const preflightTagRef* t : asked) {
    const size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) break;
    auto fields = base::Fields(rest.substr(0, lf));
    rest.remove_prefix(lf + 1);
    if (fields.size() < 3) continue;  // "<id> missing"
    auto size = parseCount(fields[2]);
    // With an unusable size the start of the next reply is unknown, so parsing stops and keeps the
    // messages read so far.
    if (!size || *size < 0 || static_cast<size_t>(*size) > rest.size()) break;
    std::string_view object = rest.substr(0, *size);
    // The extra byte is the line feed after the body; min keeps the cut within bounds when the
    // output ends without it.
    rest.remove_prefix(std::min(rest.size(), static_cast<size_t>(*size) + 1));
    if (fields[1] != "tag") continue;
    // The header of a tag object ends at its first blank line. An object without one gets an empty
    // message, but still an entry in the map.
    const size_t body = object.find("\n\n");
    out[t->name] = body == std::string_view::npos ? "" : std::string(object.substr(body + 2));
  }
  return out;
}

// Scans the message of tag, when it has one, into report: an annotated tag
// carries its message to the remote even when its commit is published.
void scanTagMessage(const preflightTagRef& tag,
                    const std::map<std::string, std::string, std::less<>>& messages,
                    model::PushPreflight& report) {
  // Lightweight tags never get an entry in messages, so nothing is scanned for them.
  auto it = messages.find(tag.name);
  if (it != messages.end()) preflightScanMessage("tag " + tag.name, it->second, report);
}

// Stands in for the head of a push of all tags: any added, removed or moved
// tag changes it.
base::Result<std::string> tagFingerprint(const std::vector<preflightTagRef>& tags) {
  // The NUL after each name and commit marks where a field ends, so no two different lists can run
  // together into the same bytes. An empty list is valid too and gives the hash of no input.
  Sha256 h;
  for (const auto& t : tags) {
    h.Update(t.name);
    h.Update(std::string_view("\0", 1));
    h.Update(t.commit);
    h.Update(std::string_view("\0", 1));
  }
  std::string hex = TRY(h.HexDigest());
  return "tags:" + hex;
}

// Whether commit is reachable from some remote-tracking ref.
base::Result<bool> commitPublished(const base::Context& ctx, const git::Runner& runner,
                                   const std::string& commit) {
  // An unknown commit counts as unpublished, which sends the caller down the path with the full
  // scan.
  if (commit.empty()) return false;
  // commit is an object id Git printed, never an option.
  std::string out = TRY(
      mustOutput(ctx, runner, {"rev-list", "--max-count=1", commit, "--not", "--remotes", "--"}));
  // rev-list prints the commit itself when no remote-tracking ref reaches it, and nothing when one
  // does, so empty output means published. Without any remote-tracking refs the commit is printed
  // and the answer is false.
  return base::TrimSpace(out).empty();
}

// The remote-tracking ref that shares the most history with head: the one
// with the fewest commits from their merge base to head. Failures only mean
// that a candidate (or every one) is passed over.
preflightBase remoteBase(const base::Context& ctx, const git::Runner& runner,
                         const std::string& head) {
  auto refs = runner.Output(ctx, {"for-each-ref", "--format=%(refname)", "refs/remotes"});
  if (!refs) return {};
  preflightBase best;
  int64_t bestCount = 0;
  int tried = 0;
  for (auto raw : splitOn(*refs, '\n')) {
    std::string_view ref = base::TrimSpace(raw);
    // refs/remotes/<remote>/HEAD normally just points at another branch of that remote, so trying
    // it would spend one of the limited candidates on a repeat.
    if (ref.empty() || ref.ends_with("/HEAD")) continue;
    // Each candidate costs up to two Git processes, so only the first kPreflightMaxBaseCandidates
    // refs in the listing are compared.
    if (tried >= kPreflightMaxBaseCandidates) break;
    ++tried;
    // The empty result does not hide the cancellation: callers go on to scanRange, which checks
    // the context itself.
    if (ctx.Done()) return {};
    auto mb = runner.Output(ctx, {"merge-base", "--end-of-options", head, std::string(ref)});
    if (!mb) continue;
    std::string mergeBase(base::TrimSpace(*mb));
    // When the merge base is head itself, the ref already contains head. Its count would be 0,
    // which no other candidate could beat, and the range would be empty.
    if (mergeBase.empty() || mergeBase == head) continue;
    auto out = runner.Output(ctx, {"rev-list", "--count", mergeBase + ".." + head, "--"});
    if (!out) continue;
    auto count = parseCount(base::TrimSpace(*out));
    if (!count) continue;
    // The comparison is strict, so the first of several equal refs wins: with counts 5, 3 and 3
    // the second ref is kept. The empty commit marks that nothing has been chosen yet, since
    // bestCount starts at 0.
    if (best.commit.empty() || *count < bestCount) {
      // The label is the ref without its prefix, such as "origin/main", but the commit is the
      // merge base and not the tip of that ref.
      best = {std::string(ref.substr(std::string_view("refs/remotes/").size())), mergeBase};
      bestCount = *count;
    }
  }
  return best;
}

// The added files among names whose blob at head is at least threshold
// bytes and whose "filter" attribute is not "lfs".
base::Result<std::vector<preflightBlob>> largeFiles(const base::Context& ctx,
                                                    const git::Runner& runner,
                                                    const std::string& head,
                                                    const std::vector<std::string>& names,
                                                    int64_t threshold) {
  // A line feed would split the request; such names are not measured.
  std::vector<const std::string*> measured;
  std::string request;
  for (const auto& name : names) {
    // The explicit length 3 is needed for the NUL to be part of the set; a plain literal would end
    // before it.
    if (name.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) continue;
    // measured runs parallel to the request lines, so line i of the reply belongs to measured[i]
    // even though some names were left out.
    measured.push_back(&name);
    request += head + ":" + name + "\n";
  }
  if (measured.empty()) return std::vector<preflightBlob>{};
  TRY(preflightCancelled(ctx));
  auto sizes = runner.RunStdin(ctx, request, {"cat-file", "--batch-check"});
  if (sizes.Err) return base::Fail(classify(ctx, kPreflightOp, sizes.Err));

  std::string_view out = sizes.Stdout;
  // Without this, splitOn would return an extra empty line at the end.
  if (out.ends_with('\n')) out.remove_suffix(1);
  std::vector<preflightBlob> candidates;
  auto lines = splitOn(out, '\n');
  for (size_t i = 0; i < lines.size() && i < measured.size(); ++i) {
    auto fields = base::Fields(lines[i]);
    // A usable reply reads "<id> blob <size>". Missing objects and entries of other types do not
    // fit that form and are passed over without an error.
    if (fields.size() < 3 || fields[1] != "blob") continue;
    auto size = parseCount(fields[2]);
    // The threshold is inclusive: a file of exactly that many bytes is reported.
    if (size && *size >= threshold) candidates.push_back({*measured[i], *size});
  }
  if (candidates.empty()) return candidates;

  // With -z the paths are ended by NUL in both directions, so Git neither quotes unusual names nor
  // needs them unquoted, and the replies compare equal to b.path below.
  std::string attrRequest;
  for (const auto& c : candidates) {
    attrRequest += c.path;
    attrRequest.push_back('\0');
  }
  auto attrs = runner.RunStdin(ctx, attrRequest, {"check-attr", "-z", "--stdin", "filter"});
  if (attrs.Err) {
    return base::Fail(
        apperr::Wrap(apperr::codes::PushPreflightUnsupported, kPreflightOp, attrs.Err));
  }
  std::set<std::string, std::less<>> lfs;
  auto parts = splitOn(attrs.Stdout, '\0');
  // The reply is a run of path, attribute and value, each ended by NUL. One path gives four
  // pieces, the last empty: i = 0 is read, and at i = 3 the bound i + 2 < 4 ends the loop.
  for (size_t i = 0; i + 2 < parts.size(); i += 3) {
    if (parts[i + 2] == "lfs") lfs.emplace(parts[i]);
  }
  std::erase_if(candidates, [&](const preflightBlob& b) { return lfs.contains(b.path); });
  return candidates;
}

// The scan of the range from `from` (empty: the empty tree) to head into
// report: outgoing commits, added files, large files, then the content.
base::Err scanRange(const base::Context& ctx, const git::Runner& runner, std::string from,
                    const std::string& head, bool shallow, int64_t threshold, const Limits& limits,
                    model::PushPreflight& report) {
  // A shallow clone lacks older history, so the result is marked incomplete and the scan still
  // goes on with what is there.
  if (shallow) {
    report.Incomplete = true;
    addPreflightIssue(
        report, {model::push_severity::Warn, model::push_code::Incomplete, "", 0, "shallow", 0});
  }
  // Remembered before from is overwritten with the empty tree's id, because afterwards the two
  // cases can no longer be told apart by looking at from.
  const bool hasBase = !from.empty();
  if (!hasBase) {
    // Hashing empty input as a tree gives the empty tree's id in the repository's own object
    // format, so no id has to be hard-coded. Without -w nothing is written to the object store.
    auto tree = runner.RunStdin(ctx, "", {"hash-object", "-t", "tree", "--stdin"});
    if (tree.Err) return classify(ctx, kPreflightOp, tree.Err);
    from = std::string(base::TrimSpace(tree.Stdout));
    if (from.empty()) return unsupported("cannot resolve the empty tree");
  }
  TRY(preflightCancelled(ctx));

  // Asking for one commit more than the limit tells "exactly at the limit" from "over it". With a
  // limit of 100, a count of 100 is complete, while 101 is reported as 100 and truncated. Without
  // a base the count covers all history of head, since a tree cannot start a commit range.
  std::vector<std::string> countArgs = {
      "rev-list",
      "--count",
      fmt::format("--max-count={}", limits.PreflightMaxCommits + 1),
      "--end-of-options",
      hasBase ? from + ".." + head : head,
      "--"};
  std::string counted = TRY(mustOutput(ctx, runner, countArgs));
  auto commits = parseCount(base::TrimSpace(counted));
  if (!commits) {
    return apperr::Wrap(
        apperr::codes::PushPreflightUnsupported, kPreflightOp,
        base::Errorf("parsing {}: invalid syntax", base::Quote(base::TrimSpace(counted))));
  }
  if (*commits > limits.PreflightMaxCommits) {
    report.Commits = limits.PreflightMaxCommits;
    report.Truncated = true;
  } else {
    report.Commits = *commits;
  }
  TRY(preflightCancelled(ctx));

  // Compares the two end trees and lists only added paths. Because rename detection is off, a file
  // moved to a new path counts as added there. User-configured diff programs and text conversions
  // are kept from running.
  std::string added = TRY(
      mustOutput(ctx, runner,
                 {"diff", "--no-ext-diff", "--no-textconv", "--no-color", "--no-renames",
                  "--name-only", "-z", "--diff-filter=A", "--end-of-options", from, head, "--"}));
  std::vector<std::string> names;
  for (auto name : splitOn(added, '\0')) {
    // The output ends in a NUL, which splitOn turns into a final empty piece. Skipping it before
    // the limit check means that a list of exactly PreflightMaxFiles names is not marked
    // truncated.
    if (name.empty()) continue;
    if (static_cast<int64_t>(names.size()) >= limits.PreflightMaxFiles) {
      report.Truncated = true;
      break;
    }
    names.emplace_back(name);
  }
  report.Files = static_cast<int64_t>(names.size());
  TRY(preflightCancelled(ctx));

  // Works on the capped list, so files past the limit are not measured either.
  auto large = TRY(largeFiles(ctx, runner, head, names, threshold));
  for (auto& blob : large) {
    // Detail is the size for display and the last field the exact byte count: 5767168 bytes are
    // shown as "5.5 MiB".
    addPreflightIssue(report, {model::push_severity::Warn, model::push_code::LargeFile, blob.path,
                               0, fmt::format("{:.1f} MiB", blob.size / 1048576.0), blob.size});
  }
  TRY(preflightCancelled(ctx));

  // hasBase is passed along because from is by now a valid object id in either case.
  TRY(preflightScanContent(ctx, runner, from, head, hasBase, report));
  return preflightCancelled(ctx);
}

// A tag whose commit is published: only its message (in message) is scanned.
PushPreflightTag publishedRow(const preflightTagRef& tag, const model::PushPreflight& message) {
  // Base, Commits and Files keep their defaults, because no range was scanned for this tag.
  PushPreflightTag row;
  row.Name = tag.name;
  row.Commit = tag.commit;
  row.Published = true;
  row.Issues = message.Issues;
  row.Blocking = message.Blocking;
  row.Warnings = message.Warnings;
  row.Truncated = message.Truncated;
  return row;
}

// Copies the totals as they stand, so it must be called after both the range and the tag message
// have been scanned into report.
PushPreflightTag tagRow(const preflightTagRef& tag, const model::PushPreflight& report) {
  PushPreflightTag row;
  row.Name = tag.name;
  row.Commit = tag.commit;
  row.Base = report.Base;
  row.Commits = report.Commits;
  row.Files = report.Files;
  row.Issues = report.Issues;
  row.Blocking = report.Blocking;
  row.Warnings = report.Warnings;
  row.Truncated = report.Truncated;
  row.Incomplete = report.Incomplete;
  return row;
}

// The branch of a "branch" push: the given one, else the current one, and
// its commit.
base::Result<ResolvedPush> branchTarget(const base::Context& ctx, const git::Runner& runner,
                                        PushTarget target) {
  const std::string current = currentBranch(ctx, runner);
  std::string name = target.Branch.empty() ? current : target.Branch;
  if (name.empty()) return base::Fail(refError("no branch to push"));
  std::string head = commitOf(ctx, runner, "refs/heads/" + name);
  // HEAD is a second way to reach the commit, used only for the current branch; for another name
  // it would give the wrong commit. A branch without any commit fails both lookups and ends in the
  // error below.
  if (head.empty() && name == current) head = commitOf(ctx, runner, "HEAD");
  if (head.empty()) {
    return base::Fail(
        apperr::Wrap(apperr::codes::PushPreflightRef, kPreflightOp,
                     base::Errorf("branch {} has no local commit", base::Quote(name))));
  }
  // The resolved name is stored in the target, so later steps see the actual branch even when the
  // request left it empty.
  target.Branch = std::move(name);
  return ResolvedPush{std::move(target), std::move(head)};
}

}  // namespace

// Issues past kPreflightMaxIssues are neither stored nor counted, whatever their severity;
// Truncated is then the only sign of them. The order in which checks run thus decides which issues
// are kept. Any severity other than Block counts as a warning.
void addPreflightIssue(model::PushPreflight& report, PushPreflightIssue issue) {
  if (report.Issues.size() >= kPreflightMaxIssues) {
    report.Truncated = true;
    return;
  }
  if (issue.Severity == model::push_severity::Block) {
    ++report.Blocking;
  } else {
    ++report.Warnings;
  }
  report.Issues.push_back(std::move(issue));
}

// Callers run this through TRY between steps, so that a cancelled context ends the scan before
// more Git processes are started.
base::Err preflightCancelled(const base::Context& ctx) {
  return apperr::Wrap(apperr::codes::Cancelled, kPreflightOp, ctx.Err());
}

// A setting below 1, including zero and negatives, becomes 1 MiB: 0 gives 1048576 bytes and 5
// gives 5242880. The clamp comes before the multiplication, so a huge setting is cut down first.
int64_t preflightThresholdBytes(int64_t megabytes) {
  return std::clamp<int64_t>(megabytes, 1, kPreflightLargeFileMaxMB) * 1024 * 1024;
}

PushSafety::PushSafety(const Env& env, std::shared_ptr<PushApprovals> approvals)
    : OperationGroup(env), approvals_(std::move(approvals)) {}

// Reads the configuration on each call, so a changed setting applies to the next scan; without a
// store the default size is used.
int64_t PushSafety::preflightLargeFileBytes() const {
  return preflightThresholdBytes(cfg_ ? cfg_->Snapshot().Git.PushLargeFileMB
                                      : kPreflightLargeFileDefaultMB);
}

// Works on a trimmed copy of the request and returns it with the defaults filled in, so callers
// should go on with the returned target and not with their own.
base::Result<ResolvedPush> preflightResolveTarget(const base::Context& ctx,
                                                  const git::Runner& runner,
                                                  const PushTarget& requested) {
  PushTarget target = requested;
  // Trimming comes before the checks, so leading spaces cannot hide a dash from the tests below.
  target.Kind = base::TrimSpace(target.Kind);
  target.Remote = base::TrimSpace(target.Remote);
  target.Branch = base::TrimSpace(target.Branch);
  target.Tag = base::TrimSpace(target.Tag);
  if (target.Kind.empty()) target.Kind = model::push_target_kind::Branch;
  // Refused before any Git command sees them: they would read as options, or
  // the remote would name a transport helper for the push to run.
  if (UnsafeRemote(target.Remote) || target.Branch.starts_with('-') ||
      target.Tag.starts_with('-')) {
    return base::Fail(Invalid(kPreflightOp, "invalid push target"));
  }
  if (target.Remote.empty()) target.Remote = "origin";

  if (target.Kind == model::push_target_kind::Branch) return branchTarget(ctx, runner, target);
  if (target.Kind == model::push_target_kind::Head) {
    // Unlike a branch push, this kind does not fall back to the current branch: HEAD may be
    // detached, so the remote name must be given.
    if (target.Branch.empty()) return base::Fail(refError("no remote branch name"));
    std::string head = commitOf(ctx, runner, "HEAD");
    if (head.empty()) return base::Fail(refError("HEAD has no commit"));
    return ResolvedPush{std::move(target), std::move(head)};
  }
  if (target.Kind == model::push_target_kind::Tag) {
    if (target.Tag.empty()) return base::Fail(refError("no tag to push"));
    std::string head = commitOf(ctx, runner, "refs/tags/" + target.Tag);
    if (head.empty()) {
      return base::Fail(
          apperr::Wrap(apperr::codes::PushPreflightRef, kPreflightOp,
                       base::Errorf("tag {} has no local commit", base::Quote(target.Tag))));
    }
    return ResolvedPush{std::move(target), std::move(head)};
  }
  if (target.Kind == model::push_target_kind::Tags) {
    // Here Head becomes the fingerprint of all tags and not a commit id, so it must not be handed
    // to Git as a revision.
    auto tags = TRY(listTags(ctx, runner));
    auto fingerprint = tagFingerprint(tags);
    if (!fingerprint) {
      return base::Fail(apperr::Wrap(apperr::codes::Internal, kPreflightOp, fingerprint.error()));
    }
    return ResolvedPush{std::move(target), std::move(*fingerprint)};
  }
  return base::Fail(Invalid(kPreflightOp, "unknown push target"));
}

// Checks that the scan can work locally, resolves the target, then scans by kind: one tag, all
// tags, or a branch or HEAD. The first error ends the whole scan, so a report is returned only
// when every step succeeded.
base::Result<PushScan> PushSafety::pushPreflightReport(const base::Context& ctx, repoState& st,
                                                       const PushTarget& target) {
  const git::Runner& runner = st.runner;
  TRY(preflightCancelled(ctx));

  // Reading a partial clone's missing objects would reach the network.
  auto promisor = runner.Run(ctx, {"config", "--get-regexp", "^remote\\..*\\.promisor$"});
  // git config exits with 1 when no key matches, which is the usual case of a full clone; other
  // failures are real errors.
  if (promisor.Err && promisor.ExitCode != 1) {
    return base::Fail(classify(ctx, kPreflightOp, promisor.Err));
  }
  if (!promisor.Err) {
    for (auto line : splitOn(promisor.Stdout, '\n')) {
      // Each line is a key and its value, such as "remote.origin.promisor true"; lower-casing also
      // accepts "True".
      std::string value = base::ToLower(base::TrimSpace(line));
      if (value.size() > 4 && value.ends_with(" true")) {
        return base::Fail(
            unsupported("partial clone needs network access to read missing objects"));
      }
    }
  }

  ResolvedPush resolved = TRY(preflightResolveTarget(ctx, runner, target));
  TRY(preflightCancelled(ctx));
  const bool shallow =
      base::TrimSpace(TRY(mustOutput(ctx, runner, {"rev-parse", "--is-shallow-repository"}))) ==
      "true";
  const int64_t threshold = preflightLargeFileBytes();
  // t and head refer into resolved, which is moved from only in the final return, so they must not
  // be used after that.
  const PushTarget& t = resolved.Target;
  const std::string& head = resolved.Head;

  model::PushPreflight report;
  report.Kind = t.Kind;
  report.Remote = t.Remote;
  if (t.Kind == model::push_target_kind::Tag) {
    report.Tag = t.Tag;
    // The commit is already peeled, so the tag object's id has to be fetched from the list. It
    // stays empty for a lightweight tag, and tagMessages then returns an empty map.
    preflightTagRef tag{t.Tag, head, {}};
    for (auto& listed : TRY(listTags(ctx, runner))) {
      if (listed.name == t.Tag) tag.object = std::move(listed.object);
    }
    const auto messages = TRY(tagMessages(ctx, runner, {tag}));
    // A published commit sends no new content, so only the tag's message is scanned and the report
    // keeps no base or commit count.
    if (TRY(commitPublished(ctx, runner, head))) {
      scanTagMessage(tag, messages, report);
      report.Tags.push_back(publishedRow(tag, report));
    } else {
      preflightBase from = remoteBase(ctx, runner, head);
      report.Base = from.label;
      TRY(scanRange(ctx, runner, from.commit, head, shallow, threshold, limits_, report));
      scanTagMessage(tag, messages, report);
      // The row repeats the report's totals, so that a single tag can be shown the same way as a
      // push of all tags.
      report.Tags.push_back(tagRow(tag, report));
    }
    report.TagsScanned = 1;
  } else if (t.Kind == model::push_target_kind::Tags) {
    auto tags = TRY(listTags(ctx, runner));
    const auto messages = TRY(tagMessages(ctx, runner, tags));
    report.Incomplete = shallow;
    if (shallow) {
      addPreflightIssue(
          report, {model::push_severity::Warn, model::push_code::Incomplete, "", 0, "shallow", 0});
    }
    int64_t scanned = 0;
    for (const auto& tag : tags) {
      TRY(preflightCancelled(ctx));
      // Tested before the limits, so a published tag uses up no range scan and is never skipped.
      // Its row does count towards kPreflightMaxTagRows for the unpublished tags that follow.
      if (TRY(commitPublished(ctx, runner, tag.commit))) {
        model::PushPreflight message;
        scanTagMessage(tag, messages, message);
        report.Tags.push_back(publishedRow(tag, message));
      } else if (scanned >= kPreflightMaxTagScans || report.Tags.size() >= kPreflightMaxTagRows) {
        ++report.TagsSkipped;
        report.Truncated = true;
      } else {
        preflightBase from = remoteBase(ctx, runner, tag.commit);
        // Each tag gets its own report, so the issue limit applies per tag. Every range starts at
        // a remote base, so commits shared by two unpublished tags are counted in both rows.
        model::PushPreflight range;
        range.Base = from.label;
        TRY(scanRange(ctx, runner, from.commit, tag.commit, shallow, threshold, limits_, range));
        scanTagMessage(tag, messages, range);
        report.Tags.push_back(tagRow(tag, range));
        ++scanned;
      }
    }
    // Only the totals and flags are added up; the issues themselves stay in the rows. In a shallow
    // clone with two unpublished tags, the warning on the report and one in each row make three.
    for (const auto& row : report.Tags) {
      report.Blocking += row.Blocking;
      report.Warnings += row.Warnings;
      report.Truncated = report.Truncated || row.Truncated;
      report.Incomplete = report.Incomplete || row.Incomplete;
    }
    if (report.TagsSkipped > 0) {
      addPreflightIssue(
          report, {model::push_severity::Warn, model::push_code::Incomplete, "", 0, "tags", 0});
    }
    report.TagsScanned = scanned;
    logger_.Info("push preflight scanned tags", "remote", report.Remote, "scanned", scanned,
                 "skipped", report.TagsSkipped, "blocking", report.Blocking, "warnings",
                 report.Warnings, "truncated", report.Truncated);
  } else {
    report.Branch = t.Branch;
    preflightBase from;
    const std::string tracking = "refs/remotes/" + t.Remote + "/" + t.Branch;
    // @{upstream} is that of the current branch, so it is consulted only when that branch is
    // pushed, and only when the upstream is on the target remote. Otherwise the base is the
    // remote-tracking ref of the same name.
    if (t.Kind == model::push_target_kind::Branch && t.Branch == currentBranch(ctx, runner)) {
      git::UpstreamRef up = git::Upstream(runner, ctx);
      if (up.Found && !up.Branch.empty() && up.Remote == t.Remote) {
        from = {up.Remote + "/" + up.Branch, commitOf(ctx, runner, "@{upstream}")};
      } else {
        from = {t.Remote + "/" + t.Branch, commitOf(ctx, runner, tracking)};
      }
    } else {
      from = {t.Remote + "/" + t.Branch, commitOf(ctx, runner, tracking)};
    }
    // Reached for a branch the remote is not known to have yet. Label and commit are replaced
    // together; if no ref fits either, both are empty and scanRange compares with the empty tree.
    if (from.commit.empty()) from = remoteBase(ctx, runner, head);
    report.Base = from.label;
    TRY(scanRange(ctx, runner, from.commit, head, shallow, threshold, limits_, report));
    logger_.Info("push preflight scanned", "kind", report.Kind, "remote", report.Remote, "branch",
                 report.Branch, "commits", report.Commits, "files", report.Files, "blocking",
                 report.Blocking, "warnings", report.Warnings, "truncated", report.Truncated);
  }
  return PushScan{std::move(resolved.Target), std::move(resolved.Head), std::move(report)};
}

base::Result<model::PushPlan> PushSafety::PreparePush(const base::Context& ctx,
                                                      std::string_view repoID,
                                                      const PushTarget& target) {
  auto st = TRY(state(repoID));
  if (!st->hasGit()) {
    return base::Fail(apperr::New(apperr::codes::GitNotRepo, kPreflightOp, "no git repository"));
  }
  PushScan scan = TRY(pushPreflightReport(ctx, *st, target));
  model::PushPlan plan;
  plan.RepoID = std::string(repoID);
  // Only a clean report gets a token here; otherwise the plan carries the findings with no token
  // set. Minting must come before the moves below, which empty the parts of scan that it reads.
  if (scan.Report.Clean()) {
    plan.Approval.Token =
        mintPushApproval(repoID, scan.Target, scan.Head, scan.Report, push_level::Clean);
  }
  plan.Target = std::move(scan.Target);
  plan.Report = std::move(scan.Report);
  plan.Head = std::move(scan.Head);
  return plan;
}

// A shortcut for branch pushes that returns just the report; the token and head of the plan are
// dropped. An empty remote or branch falls back to "origin" and the current branch.
base::Result<model::PushPreflight> PushSafety::PushPreflight(const base::Context& ctx,
                                                             std::string_view repoID,
                                                             std::string_view remote,
                                                             std::string_view branch) {
  PushTarget target;
  target.Kind = model::push_target_kind::Branch;
  target.Remote = remote;
  target.Branch = branch;
  auto plan = TRY(PreparePush(ctx, repoID, target));
  return std::move(plan.Report);
}

// Equal digests stand for equal values of the fields put here, in this order. Reordering the calls
// changes every digest, and a new report field has no effect on it until it is added.
std::string pushReportDigest(const model::PushPreflight& report) {
  Sha256 h;
  // The NUL after each value keeps neighbours apart: "ab" then "c" hashes differently from "a"
  // then "bc".
  auto put = [&](std::string_view text) {
    h.Update(text);
    h.Update(std::string_view("\0", 1));
  };
  auto putInt = [&](int64_t n) { put(std::to_string(n)); };
  auto putBool = [&](bool b) { put(b ? "true" : "false"); };
  put(report.Kind);
  put(report.Remote);
  put(report.Branch);
  put(report.Tag);
  putInt(report.Commits);
  putInt(report.Files);
  putBool(report.Truncated);
  putBool(report.Incomplete);
  for (const auto& issue : report.Issues) {
    put(issue.Severity);
    put(issue.Code);
    put(issue.Path);
    putInt(issue.Line);
    put(issue.Detail);
    putInt(issue.Bytes);
  }
  for (const auto& row : report.Tags) {
    put(row.Name);
    put(row.Commit);
    putBool(row.Published);
    putInt(row.Blocking);
    putInt(row.Warnings);
    for (const auto& issue : row.Issues) {
      put(issue.Severity);
      put(issue.Code);
      put(issue.Path);
      putInt(issue.Line);
      put(issue.Detail);
    }
  }
  auto hex = h.HexDigest();
  // An empty string means that hashing failed; it is not a digest to compare with.
  return hex ? *hex : std::string();
}

}  // namespace larkspire::service

// The split of the HEAD commit into several commits, rebuilt through the
// index alone: the work tree is never written. The commit is pinned under a
// backup ref before anything changes, every failure after that resets to
// it, and three checks (the index after the remainder, HEAD's tree, a clean
// status) stand before success. The write lock is held throughout.

#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <map>
#include <mutex>
#include <set>

#include "apperr/error.h"
#include "base/strings.h"
#include "git/index_commands.h"
#include "git/log.h"
#include "git/operation.h"
#include "git/patch.h"
#include "git/status.h"
#include "model/rewrite.h"
#include "service/core/classify.h"
#include "service/core/repo_state.h"
#include "service/rewrite/rewriting.h"
#include "service/worktree/rewrite_record.h"

namespace larkspire::service {
namespace {

// Errors name the stage that failed: the checks before the split mostly use kSplitOp, while steps
// such as backup, reset, apply, commit and rollback carry their own suffix.
constexpr const char* kSplitOp = "git.commit.split";
constexpr const char* kDetailOp = "git.commit.split.detail";
constexpr const char* kPatchOp = "git.commit.split.patch";
constexpr const char* kBackupOp = "git.commit.split.backup";
constexpr const char* kResetOp = "git.commit.split.reset";
constexpr const char* kUnstageOp = "git.commit.split.unstage";
constexpr const char* kApplyOp = "git.commit.split.apply";
constexpr const char* kCommitOp = "git.commit.split.commit";
constexpr const char* kTreeOp = "git.commit.split.tree";
constexpr const char* kStatusOp = "git.commit.split.status";
constexpr const char* kRollbackOp = "git.commit.split.rollback";

// The limits are inclusive. The remainder is not counted as a group, so a plan of 20 groups makes
// 21 commits.
constexpr size_t kMaxGroups = 20;
constexpr size_t kMaxMessageBytes = 65536;
// Counted over the whole plan, not per group.
constexpr size_t kMaxSelections = 10000;

// Outside refs/heads, so a backup is not a branch, yet as a ref it still keeps the original commit
// from being pruned.
constexpr std::string_view kBackupPrefix = "refs/larkspire/pre-split/";

// One commit to make for a group. Its patch is applied to the index as the steps before left it,
// so the order of the steps matters. The remainder is not among them.
struct splitCommitStep {
  std::string message;
  std::string patch;
};

base::Err planErr(std::string op, const char* msg) {
  return apperr::New(apperr::codes::GitSplitPlan, std::move(op), msg);
}

// Files whose hunks can go to different commits; any other is taken whole.
bool hunkSplittable(const git::Diff& d) {
  // These changes hold more than text hunks, such as the creation of a file or a change of type,
  // which cannot be shared out between commits.
  if (d.Binary || d.Submodule || d.NewFile || d.DeletedFile || d.TypeChange) return false;
  if (!d.OldPath.empty() && !d.NewPath.empty() && d.OldPath != d.NewPath) return false;
  // A mode change from 100644 to 100755 makes the file whole-only even when it has hunks as well.
  // An empty mode on either side is not taken as a change, and the same goes for an empty path
  // above.
  if (!d.OldMode.empty() && !d.NewMode.empty() && d.OldMode != d.NewMode) return false;
  return !d.Hunks.empty();
}

// Names the backup after the current UTC time down to the nanosecond, so that two splits get
// different names. The time is written without colons, which git does not allow in a ref name.
std::string backupRefName() {
  const auto now = std::chrono::system_clock::now();
  const auto secs = std::chrono::floor<std::chrono::seconds>(now);
  // What is left after flooring to seconds is at least zero and below one second, so it fits the
  // nine padded digits: 7 nanoseconds become .000000007.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now - secs).count();
  const std::time_t t = std::chrono::system_clock::to_time_t(secs);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
  return fmt::format("{}{:04d}{:02d}{:02d}T{:02d}{:02d}{:02d}.{:09d}Z", kBackupPrefix,
                     utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                     utc.tm_sec, nanos);
}

// Git ends its output with a newline, which has to go before a hash is compared or passed on as an
// argument.
std::string trimmedOutput(const std::string& out) {
  return std::string(base::TrimSpace(out));
}

// What the groups take: files whole, and per file the hunks.
struct taken {
  // Once prepare has succeeded, no path is both here and in hunks: inGroup refuses a repeated path
  // within a group, and checkSelection refuses the mix across groups.
  std::set<std::string> whole;
  std::map<std::string, std::set<int64_t>> hunks;
};

// Turns a plan into patches in two stages. prepare checks the plan, notes in taken_ what the
// groups claim and builds their patches; remainderPatch then collects whatever taken_ does not
// hold, so it must run after a successful prepare. The object keeps pointers into the commit
// detail and references to the context and repository state, which all have to outlive it.
class splitter {
 public:
  splitter(const base::Context& ctx, repoState& st, std::string parent, std::string commit,
           const git::CommitDetail& detail)
      : ctx_(ctx), st_(st), parent_(std::move(parent)), commit_(std::move(commit)) {
    for (const git::Diff& d : detail.Diffs) {
      // order_ keeps the diff's own order for the remainder, while byPath_ serves the lookup of
      // selections. Both point into detail and own nothing.
      order_.push_back(&d);
      byPath_.emplace(d.Path, &d);
    }
  }

  base::Result<std::vector<splitCommitStep>> prepare(const std::vector<model::SplitGroup>& groups);
  base::Result<std::string> remainderPatch() const;

 private:
  base::Result<std::string> wholePatch(const git::Diff& d) const;
  base::Err checkSelection(size_t group, const model::SplitSelection& sel, const std::string& path,
                           const git::Diff& d, std::map<std::string, size_t>& wholeBy,
                           std::map<std::pair<std::string, int64_t>, size_t>& hunkBy);

  const base::Context& ctx_;
  repoState& st_;
  const std::string parent_;
  const std::string commit_;
  std::vector<const git::Diff*> order_;
  std::map<std::string, const git::Diff*> byPath_;
  taken taken_;
};

// Checks one selection against its file and the earlier selections, then claims it. The two tables
// remember which group took a file or a hunk. If group 0 takes hunk 1 of a file, group 1 may still
// take hunk 0, but a third group asking for the whole file is refused.
base::Err splitter::checkSelection(size_t group, const model::SplitSelection& sel,
                                   const std::string& path, const git::Diff& d,
                                   std::map<std::string, size_t>& wholeBy,
                                   std::map<std::pair<std::string, int64_t>, size_t>& hunkBy) {
  // An entry made by the same group is no conflict here; repeats within a group are caught by
  // inGroup and seen.
  auto takenByOther = [&](auto& table, const auto& key) {
    auto it = table.find(key);
    return it != table.end() && it->second != group;
  };
  if (!sel.Whole) {
    if (sel.HunkIndexes.empty()) return planErr(kSplitOp, "a hunk selection is empty");
    if (!hunkSplittable(d)) return planErr(kSplitOp, "this file can only be selected whole");
    if (takenByOther(wholeBy, path))
      return planErr(kSplitOp, "a file is selected in more than one commit");
    std::set<int64_t> seen;
    for (int64_t h : sel.HunkIndexes) {
      // A file with three hunks accepts 0 to 2. The size is cast to signed so that the comparison
      // is made between signed values.
      if (h < 0 || h >= static_cast<int64_t>(d.Hunks.size())) {
        return planErr(kSplitOp, "a hunk index is out of range");
      }
      // For the list 0, 0 the hunkBy check would not object, since the first entry belongs to the
      // same group.
      if (!seen.insert(h).second) return planErr(kSplitOp, "a hunk is selected twice");
      if (takenByOther(hunkBy, std::pair(path, h))) {
        return planErr(kSplitOp, "a hunk is selected in more than one commit");
      }
      // Claims are written while the loop runs, so a selection refused halfway leaves some behind.
      // A splitter whose prepare failed must therefore not be used further.
      hunkBy[{path, h}] = group;
      taken_.hunks[path].insert(h);
    }
    return nullptr;
  }
  if (!sel.HunkIndexes.empty())
    return planErr(kSplitOp, "a whole-file selection cannot list hunks");
  bool otherHunks = false;
  // hunkBy is keyed by path and hunk together, so finding out whether another group holds some
  // hunk of this path takes a scan.
  for (const auto& [key, g] : hunkBy) otherHunks = otherHunks || (key.first == path && g != group);
  if (takenByOther(wholeBy, path) || otherHunks) {
    return planErr(kSplitOp, "a file is selected in more than one commit");
  }
  wholeBy[path] = group;
  taken_.whole.insert(path);
  return nullptr;
}

// Validates the whole plan before it builds a patch: first the groups and their selections, then
// that something is left over, and last the patches in group order. It changes nothing in the
// repository, so the caller can run it before making the backup.
base::Result<std::vector<splitCommitStep>> splitter::prepare(
    const std::vector<model::SplitGroup>& groups) {
  if (groups.empty()) return base::Fail(planErr(kSplitOp, "the plan needs at least one commit"));
  if (groups.size() > kMaxGroups)
    return base::Fail(planErr(kSplitOp, "the plan has too many commits"));
  if (order_.empty()) return base::Fail(planErr(kSplitOp, "the commit has no changes"));

  std::map<std::string, size_t> wholeBy;
  std::map<std::pair<std::string, int64_t>, size_t> hunkBy;
  size_t selections = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    const model::SplitGroup& group = groups[g];
    if (base::TrimSpace(group.Message).empty()) {
      return base::Fail(planErr(kSplitOp, "each new commit needs a message"));
    }
    if (group.Message.size() > kMaxMessageBytes) {
      return base::Fail(planErr(kSplitOp, "a commit message is too long"));
    }
    if (group.Selections.empty())
      return base::Fail(planErr(kSplitOp, "each new commit needs a selection"));
    std::set<std::string> inGroup;
    for (const model::SplitSelection& sel : group.Selections) {
      // Counted before the comparison, so selection 10000 passes and 10001 fails.
      if (++selections > kMaxSelections) {
        return base::Fail(planErr(kSplitOp, "the plan has too many selections"));
      }
      const std::string& path = sel.Path;  // a literal name: " a" is a file
      // The path later becomes a command argument in wholePatch, and an argument cannot contain a
      // NUL.
      if (path.empty() || path.find('\0') != std::string::npos) {
        return base::Fail(planErr(kSplitOp, "a selection has no valid path"));
      }
      auto it = byPath_.find(path);
      if (it == byPath_.end()) {
        return base::Fail(planErr(kSplitOp, "a selection does not belong to the HEAD commit"));
      }
      // Hunks 0 and 1 of one file for the same commit must be listed in one selection, not in two.
      if (!inGroup.insert(path).second) {
        return base::Fail(planErr(kSplitOp, "a path is selected twice in one commit"));
      }
      TRY(checkSelection(g, sel, path, *it->second, wholeBy, hunkBy));
    }
  }

  bool remains = false;
  for (const git::Diff* d : order_) {
    if (taken_.whole.contains(d->Path)) continue;
    auto hunks = taken_.hunks.find(d->Path);
    const size_t took = hunks == taken_.hunks.end() ? 0 : hunks->second.size();
    // A file that cannot be divided and was not taken whole remains entirely, even with no hunks,
    // as a binary file may have. Otherwise the counts decide: 2 of 3 hunks taken leaves something,
    // 3 of 3 does not. Indexes are in range and held in a set, so comparing counts is enough.
    remains = remains || !hunkSplittable(*d) || took < d->Hunks.size();
  }
  if (!remains) {
    return base::Fail(planErr(kSplitOp, "leave at least one change for the original message"));
  }

  // Built only now because wholePatch runs git for each whole file, work that a refused plan would
  // waste.
  std::vector<splitCommitStep> steps;
  for (const model::SplitGroup& group : groups) {
    std::string patch;
    for (const model::SplitSelection& sel : group.Selections) {
      const git::Diff& d = *byPath_.at(sel.Path);
      if (sel.Whole) {
        patch += TRY(wholePatch(d));
        continue;
      }
      auto piece = git::HunksPatch(d, sel.HunkIndexes, git::PatchDirection::Forward);
      if (!piece)
        return base::Fail(apperr::Wrap(apperr::codes::GitSplitPlan, kPatchOp, piece.error()));
      patch += *piece;
    }
    if (base::TrimSpace(patch).empty())
      return base::Fail(planErr(kSplitOp, "a commit has an empty patch"));
    // Group messages lose their surrounding white space here, unlike the original message, which
    // loses only its trailing line ends.
    steps.push_back({std::string(base::TrimSpace(group.Message)), std::move(patch)});
  }
  return steps;
}

// Builds the complement of taken_ in the order of the commit's diff. With hunks 0 and 2 of four
// taken, the piece for that file holds 1 and 3.
base::Result<std::string> splitter::remainderPatch() const {
  std::string patch;
  for (const git::Diff* d : order_) {
    if (taken_.whole.contains(d->Path)) continue;
    if (!hunkSplittable(*d)) {
      patch += TRY(wholePatch(*d));
      continue;
    }
    std::vector<int64_t> left;
    auto took = taken_.hunks.find(d->Path);
    for (int64_t h = 0; h < static_cast<int64_t>(d->Hunks.size()); ++h) {
      if (took == taken_.hunks.end() || !took->second.contains(h)) left.push_back(h);
    }
    // The groups took every hunk, so this file adds nothing.
    if (left.empty()) continue;
    auto piece = git::HunksPatch(*d, left, git::PatchDirection::Forward);
    if (!piece)
      return base::Fail(apperr::Wrap(apperr::codes::GitSplitPlan, kPatchOp, piece.error()));
    patch += *piece;
  }
  if (base::TrimSpace(patch).empty())
    return base::Fail(planErr(kSplitOp, "the remainder is empty"));
  return patch;
}

base::Result<std::string> splitter::wholePatch(const git::Diff& d) const {
  // Read as stored: no text conversion or external diff program, renames
  // found whatever the configuration says, so the patch applies again.
  std::vector<std::string> args = {
      "diff",           "--binary", "--full-index", "--no-color", "--no-ext-diff", "--no-textconv",
      "--find-renames", parent_,    commit_,        "--",         d.Path};
  // A rename needs both names. Given the new name alone, git would report an added file, and
  // applying that patch would leave the old path in the index.
  if (!d.OldPath.empty() && d.OldPath != d.Path) args.push_back(d.OldPath);
  auto out = st_.runner.Literal().Output(ctx_, args);
  if (!out) return base::Fail(classify(ctx_, kPatchOp, out.error()));
  if (base::TrimSpace(*out).empty()) {
    return base::Fail(planErr(kPatchOp, "a whole-file selection has no patch"));
  }
  return std::move(*out);
}

// The author of commit as environment entries, so every new commit keeps
// the original author and date; none when they cannot be read.
std::vector<std::string> splitAuthorEnv(const base::Context& ctx, repoState& st,
                                        const std::string& commit) {
  // The fields are separated by NUL, which cannot occur in a name or address, and the date is
  // strict ISO 8601 with its offset. The closing "--" keeps the commit from being read as a path.
  auto out = st.runner.Output(
      ctx, {"log", "-1", "--no-show-signature", "--format=%an%x00%ae%x00%aI", commit, "--"});
  // Not fatal: the split goes on, and git chooses the author of the new commits itself.
  if (!out) return {};
  std::string_view text = *out;
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    // Cuts at each NUL and keeps empty fields, so name, address and date stay at positions 0, 1
    // and 2. After the last NUL, the rest of the text is the final field.
    size_t nul = text.find('\0', start);
    parts.push_back(text.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  if (parts.size() < 3) return {};
  std::vector<std::string> env;
  constexpr const char* kKeys[] = {"GIT_AUTHOR_NAME=", "GIT_AUTHOR_EMAIL=", "GIT_AUTHOR_DATE="};
  for (size_t i = 0; i < 3; ++i) {
    std::string_view value = base::TrimSpace(parts[i]);
    // An empty value is left out instead of being passed on blank, so git falls back on its own
    // source for it.
    if (!value.empty()) env.push_back(kKeys[i] + std::string(value));
  }
  return env;
}

// Commits the index with message exactly as given; returns the new HEAD.
base::Result<std::string> splitCreateCommit(const base::Context& ctx, repoState& st,
                                            std::string message,
                                            const std::vector<std::string>& env) {
  // The author entries go into a copy of the runner, so they do not leak into later git commands
  // run through st.runner.
  git::Runner runner = st.runner;
  runner.Env.insert(runner.Env.end(), env.begin(), env.end());
  // With verbatim cleanup git adds nothing to the message, so the final newline has to come from
  // here. An original commit without a message gives just a newline, which --allow-empty-message
  // lets through.
  if (!message.ends_with('\n')) message += '\n';
  TRY(runner
          .RunStdin(ctx, message,
                    {"commit", "-F", "-", "--cleanup=verbatim", "--allow-empty-message"})
          .Err);
  std::string head = trimmedOutput(TRY(st.runner.Output(ctx, {"rev-parse", "--verify", "HEAD"})));
  if (head.empty()) return base::Fail(base::New("commit produced no HEAD"));
  return head;
}

// Puts HEAD, index and work tree back at the backup and returns the error
// the caller gets. The rollback runs whatever became of the caller's
// context: a cancelled split must still leave the branch where it was.
base::Err splitFailed(repoState& st, const std::string& backup, const std::string& commit,
                      size_t made, base::Err cause) {
  const base::Context bg = base::Context::Background();
  // If the reset itself fails, that error replaces cause, because the branch is then not back
  // where it was. The text names the backup, from which the commit can be restored by hand.
  if (base::Err err = st.runner.RunOK(bg, {"reset", "--hard", "--quiet", backup})) {
    return apperr::Wrapf(apperr::codes::GitSplitVerify, kRollbackOp, err,
                         "rollback to {} failed after {} commits", backup, made);
  }
  auto head = st.runner.Output(bg, {"rev-parse", "--verify", "HEAD"});
  // The original cause is returned only after HEAD has been read back and equals the original
  // commit.
  if (head && trimmedOutput(*head) == commit) return cause;
  base::Err readErr = head ? base::New("HEAD moved") : head.error();
  return apperr::Wrapf(apperr::codes::GitSplitVerify, kRollbackOp, readErr,
                       "HEAD did not return to {} after rollback (backup {})", commit, backup);
}

}  // namespace

// Works in two halves. Up to the backup it only reads, and a failure simply returns; from then on
// a failure goes through rollback. In between, HEAD and index go back to the parent, each group's
// patch is applied and committed, and the remainder follows with the original message.
model::SplitResult Rewriting::SplitHeadCommit(const base::Context& ctx, std::string_view id,
                                              const model::SplitPlan& plan) {
  model::SplitResult result;
  // Returns result as filled so far, with Err set. A failure after the backup therefore still
  // reports BackupRef, Original, Tree and the commits made before the rollback, so callers must
  // look at Err first.
  auto fail = [&](base::Err err) {
    result.Err = std::move(err);
    return result;
  };
  auto stOr = state(id);
  if (!stOr) return fail(stOr.error());
  repoState& st = **stOr;
  if (!st.hasGit())
    return fail(apperr::New(apperr::codes::GitNotRepo, kSplitOp, "not a git repository"));
  if (st.repo.Bare) {
    return fail(apperr::New(apperr::codes::GitBare, kSplitOp, "cannot split a bare repository"));
  }
  // Taken before the first look at the repository, so that no other holder of this lock can change
  // it between the checks and the commits.
  std::lock_guard lock(st.write);

  const git::Operation op = git::ReadOperation(st.runner, ctx);
  // An edit stop of a rebase is the one operation allowed, as HEAD is then a finished commit that
  // can be divided before the rebase continues.
  if (!op.Empty() && !(op.Kind == "rebase" && op.EditStop)) {
    return fail(
        apperr::New(apperr::codes::Conflict, kSplitOp, "finish the operation in progress first"));
  }
  auto status = git::ReadStatus(st.runner, ctx);
  if (!status) return fail(classifyWithStatus(ctx, st, kSplitOp, status.error()));
  // The split resets the index, a rollback resets hard, and the last check expects an empty
  // status, so it cannot start with listed changes.
  if (!status->Files.empty()) {
    return fail(apperr::New(apperr::codes::GitSplitDirty, kSplitOp,
                            "commit or stash changes before splitting HEAD"));
  }
  if (status->Unborn || status->HeadOID.empty()) {
    return fail(apperr::New(apperr::codes::GitSplitUnsupported, kSplitOp, "HEAD has no commit"));
  }
  auto read = [&](std::vector<std::string> args) -> base::Result<std::string> {
    auto out = st.runner.Output(ctx, args);
    if (!out) return base::Fail(classifyWithStatus(ctx, st, kSplitOp, out.error()));
    return std::move(*out);
  };
  // Resolved once to a full hash. HEAD moves during the split, so later steps refer to this value
  // instead.
  auto headOut = read({"rev-parse", "--verify", "HEAD^{commit}"});
  if (!headOut) return fail(headOut.error());
  const std::string commit = trimmedOutput(*headOut);
  auto parentsOut = read({"rev-list", "--parents", "-n", "1", commit, "--"});
  if (!parentsOut) return fail(parentsOut.error());
  const std::vector<std::string> fields = base::Fields(*parentsOut);
  // rev-list prints the commit followed by its parents: one field for a root commit, two for an
  // ordinary one, three for a merge of two.
  const size_t parents = fields.empty() ? 0 : fields.size() - 1;

  if (!op.Empty()) {
    // The general parent check further down would refuse a merge too; testing it here gives the
    // rebase case its own error code.
    if (parents > 1) {
      return fail(apperr::New(apperr::codes::GitSplitRebaseMerge, kSplitOp,
                              "cannot split a merge commit at a rebase edit stop"));
    }
    // The stopped commit may be kept abbreviated; it names HEAD only when
    // HEAD's full name begins with it.
    const std::string stopped = base::ToLower(op.Stopped);
    // An empty name is refused separately, because every string starts with the empty string.
    if (stopped.empty() || !base::ToLower(commit).starts_with(stopped)) {
      return fail(apperr::New(apperr::codes::GitSplitRebaseMoved, kSplitOp,
                              "HEAD is no longer the commit where the rebase stopped"));
    }
  }
  if (parents != 1) {
    return fail(apperr::New(apperr::codes::GitSplitUnsupported, kSplitOp,
                            "only a non-root, non-merge HEAD commit can be split"));
  }
  const std::string parent = fields[1];
  // The tree is the measure of success: the index after the remainder and the final HEAD must both
  // reproduce this hash.
  auto treeOut = read({"rev-parse", "--verify", commit + "^{tree}"});
  if (!treeOut) return fail(treeOut.error());
  const std::string tree = trimmedOutput(*treeOut);
  if (tree.empty()) {
    return fail(
        apperr::New(apperr::codes::GitSplitUnsupported, kSplitOp, "cannot read the HEAD tree"));
  }
  // %B is the raw message. Trailing line ends are removed below, and splitCreateCommit puts a
  // single newline back.
  auto messageOut = read({"log", "-1", "--no-show-signature", "--format=%B", commit, "--"});
  if (!messageOut) return fail(messageOut.error());
  std::string message = std::move(*messageOut);
  while (message.ends_with('\n') || message.ends_with('\r')) message.pop_back();

  auto detail = git::ReadCommitDetail(st.runner, ctx, commit, false);
  if (!detail) return fail(classify(ctx, kDetailOp, detail.error()));
  // detail has to stay alive until remainderPatch has run, since plan_ points into it.
  splitter plan_(ctx, st, parent, commit, *detail);
  auto steps = plan_.prepare(plan.Groups);
  if (!steps) return fail(steps.error());
  const std::vector<std::string> author = splitAuthorEnv(ctx, st, commit);

  // Nothing has changed up to here. The backup is created, never replaced.
  const std::string backup = backupRefName();
  // The empty last argument is the expected old value; it makes update-ref fail if the ref already
  // exists.
  if (base::Err err = st.runner.RunOK(ctx, {"update-ref", backup, commit, ""})) {
    return fail(apperr::Wrap(apperr::codes::GitSnapshot, kBackupOp, err));
  }
  result.BackupRef = backup;
  result.Original = commit;
  result.Tree = tree;
  auto rollback = [&](base::Err cause) {
    return fail(splitFailed(st, backup, commit, result.Commits.size(), std::move(cause)));
  };
  auto applyPatch = [&](const std::string& patch) {
    return classify(ctx, kApplyOp, git::ApplyCached(st.runner, ctx, patch, false));
  };

  // Moves HEAD to the parent, while the index still holds the tree of the original commit.
  if (base::Err err = st.runner.RunOK(ctx, {"reset", "--soft", "--quiet", parent})) {
    return rollback(classifyWithStatus(ctx, st, kResetOp, err));
  }
  // Brings the index to the parent's tree as well. The files keep the content of the original
  // commit, which is what the finished split must match.
  if (base::Err err = st.runner.RunOK(ctx, {"reset", "--mixed", "--quiet", "HEAD"})) {
    return rollback(classifyWithStatus(ctx, st, kUnstageOp, err));
  }
  // The index is not reset between steps, so each commit contains the changes of the groups before
  // it plus its own.
  for (const splitCommitStep& step : *steps) {
    if (base::Err err = applyPatch(step.patch)) return rollback(err);
    auto made = splitCreateCommit(ctx, st, step.message, author);
    if (!made) return rollback(classifyWithStatus(ctx, st, kCommitOp, made.error()));
    result.Commits.push_back(*made);
  }
  auto remainder = plan_.remainderPatch();
  if (!remainder) return rollback(remainder.error());
  if (base::Err err = applyPatch(*remainder)) return rollback(err);
  // Writes the index as a tree object and compares it before the last commit is made. This catches
  // patches that applied without an error but gave a different content.
  auto written = st.runner.Output(ctx, {"write-tree"});
  if (!written) return rollback(classify(ctx, kTreeOp, written.error()));
  if (trimmedOutput(*written) != tree) {
    return rollback(apperr::New(apperr::codes::GitSplitVerify, kSplitOp,
                                "the remainder does not match the original tree"));
  }
  auto last = splitCreateCommit(ctx, st, message, author);
  if (!last) return rollback(classifyWithStatus(ctx, st, kCommitOp, last.error()));
  result.Commits.push_back(*last);

  // Checked again after the commit, because git commit can run hooks, and a hook may change what
  // gets committed.
  auto headTree = st.runner.Output(ctx, {"rev-parse", "--verify", "HEAD^{tree}"});
  if (!headTree) return rollback(classify(ctx, kTreeOp, headTree.error()));
  if (trimmedOutput(*headTree) != tree) {
    return rollback(apperr::New(apperr::codes::GitSplitVerify, kSplitOp,
                                "the final tree differs from the original commit"));
  }
  // The steps above leave the files alone, so a listed change came from elsewhere, such as a hook
  // or an editor.
  auto after = git::ReadStatus(st.runner, ctx);
  if (!after) return rollback(classifyWithStatus(ctx, st, kStatusOp, after.error()));
  if (!after->Files.empty()) {
    return rollback(apperr::New(apperr::codes::GitSplitVerify, kSplitOp,
                                "the working tree changed during the split"));
  }

  // A split always starts from the commit's parent, never from the root.
  recordRewriteAfter(db_.get(), logger_, ctx, &st, model::rewrite_kind::Split, parent, commit, "",
                     /*fromRoot=*/false);
  // The backup ref is left in place after success too; its name goes to the log and, in BackupRef,
  // to the caller.
  logger_.Info("head commit split", "commits", static_cast<int64_t>(result.Commits.size()),
               "backup", backup);
  return result;
}

}  // namespace larkspire::service

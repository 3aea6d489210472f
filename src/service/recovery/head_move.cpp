// The HEAD move of a reset to another commit, recorded in its snapshot and
// put back by its restore.

#include "service/recovery/head_move.h"

#include <errno.h>
#include <sys/stat.h>

#include <algorithm>

#include "apperr/error.h"
#include "base/file.h"
#include "base/strings.h"
#include "model/json_codec.h"
#include "service/core/classify.h"
#include "service/core/digest.h"
#include "service/core/validate.h"
#include "service/recovery/worktree_fs.h"

namespace larkspire::service {
namespace {

using apperr::codes::GitRestore;

constexpr const char* kHeadOp = "git.restore.head";

// A failed git call, a cancelled one included, gives the empty string just as an unborn branch
// does. A caller that must tell them apart looks at ctx itself, as headMoveDue does.
std::string headCommit(const base::Context& ctx, const git::Runner& runner) {
  auto commit = runner.Output(ctx, {"rev-parse", "--verify", "-q", "HEAD^{commit}"});
  return commit ? std::string(base::TrimSpace(*commit)) : std::string();
}

// Git exits with an error when HEAD is detached, so empty stands for that. Otherwise this is the
// full name, such as refs/heads/main, the form readHeadMove insists on.
std::string headRef(const base::Context& ctx, const git::Runner& runner) {
  auto ref = runner.Output(ctx, {"symbolic-ref", "-q", "HEAD"});
  return ref ? std::string(base::TrimSpace(*ref)) : std::string();
}

}  // namespace

headPosition readHeadPosition(const base::Context& ctx, const git::Runner& runner) {
  headPosition at;
  at.ref = headRef(ctx, runner);
  at.commit = headCommit(ctx, runner);
  return at;
}

base::Err recordHeadMove(const base::Context& ctx, const git::Runner& runner,
                         const std::string& folder, const headPosition& before, bool branchOnly) {
  if (before.commit.empty()) return nullptr;
  const std::string commit = headCommit(ctx, runner);
  if (commit.empty()) return nullptr;
  const std::string ref = headRef(ctx, runner);
  // The ref counts as well as the commit: going from detached at A to a branch also at A is still
  // a move.
  if (before.commit == commit && before.ref == ref) return nullptr;
  model::Json j = {{"ref", ref}, {"from", before.commit}, {"to", commit}};
  // An empty fromRef is written too: it says HEAD was detached, while a missing key says the
  // branch was the same as ref. refBefore() depends on the difference.
  if (before.ref != ref) j["fromRef"] = before.ref;
  if (branchOnly) j["branchOnly"] = true;
  return base::WriteFileAtomic(folder + "/" + kHeadMoveName, model::Dump(j), 0600);
}

base::Result<std::optional<headMove>> readHeadMove(const std::string& folder) {
  const std::string path = folder + "/" + kHeadMoveName;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) {
    // Only a missing file means no move. Taking another error for that would let a restore go on
    // with HEAD on the wrong commit.
    if (errno == ENOENT) return std::optional<headMove>{};
    return base::Fail(base::SystemError(errno, "stat", path));
  }
  // lstat does not follow links, so a symbolic link is refused here too, and an oversized file
  // before it is read.
  if (!S_ISREG(st.st_mode) || st.st_size > 4096) {
    return base::Fail(base::Errorf("{} is not a HEAD record", path));
  }
  const std::string text = TRY(base::ReadFile(path));
  headMove move;
  try {
    const model::Json j = model::Json::parse(text);
    move.ref = j.at("ref").get<std::string>();
    move.from = j.at("from").get<std::string>();
    move.to = j.at("to").get<std::string>();
    if (j.contains("fromRef")) move.fromRef = j.at("fromRef").get<std::string>();
    if (j.contains("branchOnly")) move.branchOnly = j.at("branchOnly").get<bool>();
  } catch (const std::exception& e) {
    return base::Fail(base::Errorf("decode {}: {}", path, e.what()));
  }
  // Each goes to git as an argument of its own. A move of the branch alone
  // stays on it.
  if (!ObjectName(move.from) || !ObjectName(move.to) ||
      (!move.ref.empty() && !move.ref.starts_with("refs/heads/")) ||
      (!move.refBefore().empty() && !move.refBefore().starts_with("refs/heads/")) ||
      (move.branchOnly && move.refBefore() != move.ref)) {
    return base::Fail(base::Errorf("{} names no commits of a branch", path));
  }
  return std::optional<headMove>(std::move(move));
}

base::Result<bool> headMoveDue(const base::Context& ctx, const git::Runner& runner,
                               const headMove& move) {
  const std::string since = move.branchOnly ? "the reset" : "the hard reset";
  const headPosition now = readHeadPosition(ctx, runner);
  // readHeadPosition turns a cancelled git call into empty strings, which would pass for a
  // detached HEAD without a commit, so ctx is checked before anything is compared.
  if (ctx.Err()) return base::Fail(classify(ctx, kHeadOp, ctx.Err()));
  // For a reset of main from B to A, the record has from B and to A: main at B gives false, main
  // at A gives true, and main at C is refused below.
  if (now.ref == move.refBefore() && now.commit == move.from) return false;
  if (now.ref == move.ref && now.commit == move.to) {
    // HEAD goes back onto the branch it named, which must still be where
    // it was.
    if (move.refBefore() == move.ref || move.refBefore().empty()) return true;
    // moveHeadBack only points HEAD at this branch again and does not move it. A tip other than
    // move.from would leave HEAD on a commit that the index and files were not put back to.
    auto tip = runner.Output(ctx, {"rev-parse", "--verify", "-q", move.refBefore() + "^{commit}"});
    if (tip && base::TrimSpace(*tip) == move.from) return true;
    if (ctx.Err()) return base::Fail(classify(ctx, kHeadOp, ctx.Err()));
    return base::Fail(apperr::New(GitRestore, kHeadOp, "the branch moved since " + since));
  }
  return base::Fail(apperr::New(GitRestore, kHeadOp,
                                now.ref == move.ref ? "the branch moved since " + since
                                                    : "HEAD is on another branch since " + since));
}

base::Result<std::string> committedState(const base::Context& ctx, const git::Runner& runner,
                                         const std::string& commit, const std::string& rel) {
  auto listed = runner.Literal().Output(ctx, {"ls-tree", "-z", "--name-only", commit, "--", rel});
  if (!listed) return base::Fail(classify(ctx, kHeadOp, listed.error()));
  // ls-tree succeeds with no output for a path the commit lacks, so absence is told apart from a
  // failed call.
  if (listed->empty()) return std::string(kAbsentState);
  // As a checkout writes it: converted for the work tree.
  auto content = runner.Output(ctx, {"cat-file", "--filters", commit + ":" + rel});
  if (!content) return base::Fail(classify(ctx, kHeadOp, content.error()));
  Sha256 hash;
  hash.Update(*content);
  return "sha256:" + TRY(hash.HexDigest());
}

base::Err moveHeadBack(const base::Context& ctx, const git::Runner& runner, const headMove& move,
                       const std::string& index) {
  if (move.branchOnly) {
    // The index and the work tree are the snapshot's to put back.
    if (!index.empty()) return nullptr;
    // The last argument is the value git must find in HEAD for the update to happen, so a commit
    // made after headMoveDue looked is not dropped from the branch.
    return classify(ctx, kHeadOp,
                    runner.RunOK(ctx, {"update-ref", "-m", "larkspire: restore before reset",
                                       "HEAD", move.from, move.to}));
  }
  auto refused = [&](const base::Err& err) {
    if (ctx.Err()) return classify(ctx, kHeadOp, err);
    return apperr::Wrapf(GitRestore, kHeadOp, err,
                         "changes made since the hard reset stand in the way of the commit "
                         "before it");
  };
  if (!index.empty()) {
    // The variable goes into a copy, so the caller's runner keeps using the real index. Without
    // -u, read-tree leaves the work tree alone.
    git::Runner alone = runner;
    alone.Env.push_back("GIT_INDEX_FILE=" + index);
    if (auto err = alone.RunOK(ctx, {"read-tree", "-m", move.to, move.from})) return refused(err);
    return nullptr;
  }
  // The files are compared by their content, not a stale stat cache.
  (void)runner.RunOK(ctx, {"update-index", "-q", "--refresh"});
  // Files and index go first and HEAD last, so a refusal here leaves HEAD where it was. The merge
  // from move.to to move.from touches only paths that differ between the two, and git refuses it
  // when one of those has local changes.
  if (auto err = runner.RunOK(ctx, {"read-tree", "-m", "-u", move.to, move.from})) {
    return refused(err);
  }
  constexpr const char* kReflog = "larkspire: restore before hard reset";
  if (move.refBefore() == move.ref) {
    return classify(ctx, kHeadOp,
                    runner.RunOK(ctx, {"update-ref", "-m", kReflog, "HEAD", move.from, move.to}));
  }
  // HEAD goes back to what it named: detached at the commit, or its branch
  // (which must still be there).
  if (move.refBefore().empty()) {
    return classify(
        ctx, kHeadOp,
        runner.RunOK(ctx, {"update-ref", "--no-deref", "-m", kReflog, "HEAD", move.from}));
  }
  // No commit is given or compared here: that the branch still stands at move.from was settled by
  // headMoveDue, which has to run first.
  return classify(ctx, kHeadOp,
                  runner.RunOK(ctx, {"symbolic-ref", "-m", kReflog, "HEAD", move.refBefore()}));
}

}  // namespace larkspire::service

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <tuple>
#include <utility>

#include "apperr/error.h"
#include "base/path.h"
#include "base/strings.h"
#include "git/discover.h"
#include "git/integration.h"
#include "git/redact.h"
#include "git/remotes.h"
#include "git/status.h"
#include "git/sync.h"
#include "service/core/classify.h"
#include "service/workspace/workspace.h"
#include "service/workspace/workspace_internal.h"

namespace larkspire::service {

namespace {

constexpr const char* kBulkOp = "git.bulk-sync";
constexpr size_t kBulkRepos = 100;
constexpr size_t kBulkWorkers = 3;
constexpr size_t kDetailBytes = 200;

namespace reason = model::bulk_sync_reason;

model::BulkSyncResult skipped(model::BulkSyncResult r, const std::string& why) {
  r.Skipped = true;
  r.Reason = why;
  return r;
}

bool settled(const model::BulkSyncResult& r) {
  return r.OK || r.Skipped || !r.Reason.empty() || !r.Error.empty();
}

// Counts and the cancelled flag of a report whose results are final.
void account(model::BulkSyncReport& rep, bool cancelled) {
  rep.Cancelled = cancelled;
  rep.OK = rep.Skipped = rep.Failed = 0;
  for (const auto& r : rep.Results) {
    if (r.OK) {
      ++rep.OK;
    } else if (r.Skipped) {
      ++rep.Skipped;
    } else {
      ++rep.Failed;
    }
  }
}

// Every result not yet settled becomes skipped for the cancellation.
void settleCancelled(model::BulkSyncReport& rep) {
  for (auto& r : rep.Results) {
    if (!settled(r)) r = skipped(std::move(r), reason::Cancelled);
  }
}

// The longest prefix of s of at most n bytes that ends at a character
// boundary.
std::string_view cutBytes(std::string_view s, size_t n) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i + base::DecodeRune(s, i).size;
    if (next > n) break;
    i = next;
  }
  return s.substr(0, i);
}

// Git refused to run outside a repository.
bool notARepository(const base::Err& err) {
  auto cmd = base::As<git::CommandError>(err);
  return cmd && cmd->Stderr.find("not a git repository") != std::string::npos;
}

}  // namespace

std::vector<std::string> bulkSyncPaths(const std::vector<std::string>& paths) {
  return cleanWorkspacePaths(paths, kBulkRepos, true);
}

std::string bulkSyncDetail(const base::Err& err) {
  if (!err) return {};
  std::string text;
  if (auto cmd = base::As<git::CommandError>(err)) {
    text = std::string(base::TrimSpace(cmd->Stderr));
    if (text.empty()) text = std::string(base::TrimSpace(cmd->Stdout));
  } else {
    text = err.what();
  }
  text = git::RedactText(text);
  std::string_view line = base::TrimSpace(text);
  line = base::TrimSpace(line.substr(0, line.find('\n')));
  if (line.size() <= kDetailBytes) return std::string(line);
  std::string cut(base::TrimSpace(cutBytes(line, kDetailBytes)));
  return cut + "…";
}

model::BulkSyncResult bulkSyncFailure(model::BulkSyncResult result, const base::Context& repoCtx,
                                      const base::Context& runCtx, const base::Err& err) {
  if (runCtx.Done()) {
    result.Skipped = true;
    result.Reason = reason::Cancelled;
    result.Message.clear();
    result.Error = apperr::codes::Cancelled;
    return result;
  }
  if (base::Is(err, base::DeadlineExceeded) && base::Is(repoCtx.Err(), base::DeadlineExceeded)) {
    result.Error = apperr::codes::GitTimeout;
    result.Message.clear();
    return result;
  }
  result.Error = apperr::CodeOf(classify(base::Context::Background(), kBulkOp, err));
  result.Message = bulkSyncDetail(err);
  return result;
}

model::BulkSyncResult bulkSyncRepo(const base::Context& ctx, const std::string& gitPath,
                                   const std::string& path, std::string_view op,
                                   std::chrono::milliseconds limit) {
  model::BulkSyncResult r;
  r.Path = path;
  r.Name = base::BaseName(path);
  if (ctx.Done()) return skipped(std::move(r), reason::Cancelled);

  auto [repoCtx, cancel] = base::WithTimeout(ctx, limit);
  struct release {
    base::CancelFunc& fn;
    ~release() { fn(); }
  } releaseAtEnd{cancel};
  auto fail = [&](const base::Err& err) {
    return bulkSyncFailure(std::move(r), repoCtx, ctx, err);
  };

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return skipped(std::move(r), reason::NonRepo);
    return fail(base::SystemError(errno, "stat", path));
  }
  if (!S_ISDIR(st.st_mode)) return skipped(std::move(r), reason::NonRepo);

  git::Runner runner = workspaceRunner(gitPath, path);
  // After a fetch or a pull only the distance is wanted: one rev-list, not a
  // status with its scan of the work tree. A repository without one (bare,
  // detached, no upstream) keeps what it had.
  auto readDistance = [&] {
    auto d = git::UpstreamDistance(runner, repoCtx);
    if (d) std::tie(r.Ahead, r.Behind) = *d;
    return d.has_value();
  };
  if (op == model::bulk_sync_op::Fetch) {
    // A fetch needs nothing of the repository beforehand: git itself
    // refuses a folder that is none, and the distance is read once, after
    // it.
    if (base::Err err = git::Fetch(runner, repoCtx, "", {})) {
      // The words may also come from the remote's side: only a discovery
      // that finds no repository here makes the folder none.
      if (!repoCtx.Done() && notARepository(err)) {
        auto repo = git::Discover(runner, repoCtx, path);
        if (!repo && base::Is(repo.error(), git::NotARepository)) {
          return skipped(std::move(r), reason::NonRepo);
        }
      }
      return fail(err);
    }
    // Git fetches nothing, and says nothing, where no remote is set up: that
    // repository was passed over, not brought up to date. Only one without
    // an upstream can lack a remote, so the others pay no extra process.
    if (!readDistance()) {
      auto remotes = git::Remotes(runner, repoCtx);
      if (remotes && remotes->empty()) return skipped(std::move(r), reason::NoRemote);
    }
    r.OK = true;
    return r;
  }

  // A pull: only a clean branch with an upstream that git can fast-forward.
  auto repo = git::Discover(runner, repoCtx, path);
  if (!repo) {
    if (repoCtx.Done()) return fail(repo.error());
    if (base::Is(repo.error(), git::NotARepository)) return skipped(std::move(r), reason::NonRepo);
    return fail(repo.error());
  }
  if (repo->Bare) return skipped(std::move(r), reason::Bare);

  auto read = git::ReadStatus(runner, repoCtx);
  if (!read) return fail(read.error());
  const git::Status status = std::move(*read);
  r.Ahead = status.Ahead;
  r.Behind = status.Behind;

  if (status.Detached) return skipped(std::move(r), reason::Detached);
  if (status.Unborn) return skipped(std::move(r), reason::Unborn);
  for (const auto& f : status.Files) {
    if (!f.Ignored) return skipped(std::move(r), reason::Dirty);
  }
  git::UpstreamRef up = git::Upstream(runner, repoCtx);
  const std::string remote(base::TrimSpace(up.Remote));
  const std::string branch(base::TrimSpace(up.Branch));
  if (!up.Found || remote.empty() || branch.empty()) {
    return skipped(std::move(r), reason::NoUpstream);
  }
  // Git replaces ignored files with incoming ones without a word; the
  // workspace keeps no snapshots, so such a repository is left alone.
  auto inTheWay = git::IncomingOverUntracked(runner, repoCtx, remote, branch, repo->Root);
  if (!inTheWay) return fail(inTheWay.error());
  if (!inTheWay->empty()) {
    r.Message = bulkSyncDetail(
        base::New("pull would overwrite untracked files: " + base::Join(*inTheWay, ", ")));
    return skipped(std::move(r), reason::Dirty);
  }
  if (base::Err err = git::Pull(runner, repoCtx, remote, branch, "ff-only", {})) {
    if (repoCtx.Done()) return fail(err);
    if (readDistance()) {
      if (r.Ahead > 0 && r.Behind > 0) {
        r.Reason = reason::Diverged;
        r.Message = bulkSyncDetail(err);
        r.Error = apperr::codes::GitRejected;
        return r;
      }
    }
    return fail(err);
  }

  readDistance();
  r.OK = true;
  return r;
}

model::BulkSyncOutcome Workspace::BulkSync(const base::Context& ctx,
                                           const std::vector<std::string>& paths,
                                           std::string_view op) {
  model::BulkSyncOutcome out;
  model::BulkSyncReport& rep = out.Report;
  rep.Op = std::string(base::TrimSpace(op));
  if (rep.Op != model::bulk_sync_op::Fetch && rep.Op != model::bulk_sync_op::Pull) {
    out.Err = apperr::New(apperr::codes::Validation, kBulkOp, "unknown operation");
    return out;
  }
  std::vector<std::string> list = bulkSyncPaths(paths);
  rep.Total = static_cast<int64_t>(list.size());
  rep.Results.resize(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    rep.Results[i].Path = list[i];
    rep.Results[i].Name = base::BaseName(list[i]);
  }
  if (list.empty()) return out;

  auto stopEarly = [&] {
    for (auto& r : rep.Results) r = skipped(std::move(r), reason::Cancelled);
    account(rep, true);
    out.Err = classify(ctx, kBulkOp, ctx.Err());
    return out;
  };
  if (ctx.Done()) return stopEarly();
  auto bin = binary_(ctx);
  if (!bin) {
    if (ctx.Done()) return stopEarly();
    model::BulkSyncOutcome failed;
    failed.Report.Op = rep.Op;
    failed.Err = bin.error();
    return failed;
  }

  const auto limit = rep.Op == model::bulk_sync_op::Fetch ? Limits.Fetch : Limits.Pull;
  const auto start = std::chrono::steady_clock::now();
  forEachIndex(list.size(), kBulkWorkers, [&](size_t i) {
    if (OnBulkRepo) OnBulkRepo(true);
    rep.Results[i] = bulkSyncRepo(ctx, bin->Path, list[i], rep.Op, limit);
    if (OnBulkRepo) OnBulkRepo(false);
  });
  const bool cancelled = ctx.Done();
  if (cancelled) settleCancelled(rep);
  account(rep, cancelled);
  rep.Duration = std::chrono::steady_clock::now() - start;

  if (logger_) {
    logger_.Info("workspace.bulk-sync", "op", rep.Op, "repos", rep.Total, "ok", rep.OK, "skipped",
                 rep.Skipped, "failed", rep.Failed, "cancelled", rep.Cancelled, "ms",
                 std::chrono::duration_cast<std::chrono::milliseconds>(rep.Duration).count());
  }
  if (cancelled) out.Err = classify(ctx, kBulkOp, ctx.Err());
  return out;
}

}  // namespace larkspire::service

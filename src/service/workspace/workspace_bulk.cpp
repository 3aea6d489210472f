#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

namespace {

// The distance to the upstream (ahead, behind) into r; false when there is
// none (bare, detached, no upstream) and r keeps what it had. After a fetch
// or a pull only the distance is wanted: one rev-list, not a status with its
// scan of the work tree.
bool readDistance(const git::Runner& runner, const base::Context& ctx, model::BulkSyncResult& r) {
  auto d = git::UpstreamDistance(runner, ctx);
  if (d) std::tie(r.Ahead, r.Behind) = *d;
  return d.has_value();
}

// A bulk result for path, named after its folder.
model::BulkSyncResult bulkSyncStart(const std::string& path) {
  model::BulkSyncResult r;
  r.Path = path;
  r.Name = base::BaseName(path);
  return r;
}

// Settles r when its path is no folder (skipped) or cannot be looked at
// (failed); true when it did.
bool settledAsNoFolder(model::BulkSyncResult& r, const base::Context& repoCtx,
                       const base::Context& ctx) {
  struct stat st {};
  if (::stat(r.Path.c_str(), &st) != 0) {
    const int code = errno;
    r = code == ENOENT
            ? skipped(std::move(r), reason::NonRepo)
            : bulkSyncFailure(std::move(r), repoCtx, ctx, base::SystemError(code, "stat", r.Path));
    return true;
  }
  if (S_ISDIR(st.st_mode)) return false;
  r = skipped(std::move(r), reason::NonRepo);
  return true;
}

// Reads after a fetch, off the fetch workers, so each goes on to its next
// fetch at once: the fetches are what keep three busy, a distance read is a
// fraction of one. Indexes are taken in the order they come and each read has
// the repository's own limit.
class afterFetchLane {
 public:
  explicit afterFetchLane(std::function<void(size_t)> settle)
      : settle_(std::move(settle)), thread_([this] { run(); }) {}
  afterFetchLane(const afterFetchLane&) = delete;
  afterFetchLane& operator=(const afterFetchLane&) = delete;
  ~afterFetchLane() { finish(); }

  void add(size_t i) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(i);
    }
    cv_.notify_one();
  }

  // Returns once every added index is settled.
  void finish() {
    {
      std::lock_guard lock(mu_);
      closed_ = true;
    }
    cv_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    for (;;) {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return closed_ || !queue_.empty(); });
      if (queue_.empty()) return;
      const size_t i = queue_.front();
      queue_.pop_front();
      lock.unlock();
      settle_(i);
    }
  }

  std::function<void(size_t)> settle_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<size_t> queue_;
  bool closed_ = false;
  std::thread thread_;
};

// Fetches r's repository within limit; false when that settled r (skipped
// or failed), true when the fetch is done and bulkFetchSettle is owed.
bool bulkFetchRepo(const base::Context& ctx, const std::string& gitPath, model::BulkSyncResult& r,
                   std::chrono::milliseconds limit) {
  if (ctx.Done()) {
    r = skipped(std::move(r), reason::Cancelled);
    return false;
  }
  auto [repoCtx, cancel] = base::WithTimeout(ctx, limit);
  struct release {
    base::CancelFunc& fn;
    ~release() { fn(); }
  } releaseAtEnd{cancel};

  if (settledAsNoFolder(r, repoCtx, ctx)) return false;
  // A fetch needs nothing of the repository beforehand: git itself refuses a
  // folder that is none, and the distance is read once, after it. Nobody
  // follows its progress line by line, so git is not asked for it.
  git::Runner runner = workspaceRunner(gitPath, r.Path);
  if (base::Err err = git::FetchAllQuietly(runner, repoCtx)) {
    // The words may also come from the remote's side: only a discovery that
    // finds no repository here makes the folder none.
    if (!repoCtx.Done() && notARepository(err)) {
      auto repo = git::Discover(runner, repoCtx, r.Path);
      if (!repo && base::Is(repo.error(), git::NotARepository)) {
        r = skipped(std::move(r), reason::NonRepo);
        return false;
      }
    }
    r = bulkSyncFailure(std::move(r), repoCtx, ctx, err);
    return false;
  }
  return true;
}

// Settles a fetched repository: its distance to the upstream, or skipped
// when it has no remote at all.
void bulkFetchSettle(const base::Context& ctx, const std::string& gitPath, model::BulkSyncResult& r,
                     std::chrono::milliseconds limit) {
  // A cancellation now leaves the repository fetched, only its distance
  // unread.
  if (!ctx.Done()) {
    auto [repoCtx, cancel] = base::WithTimeout(ctx, limit);
    struct release {
      base::CancelFunc& fn;
      ~release() { fn(); }
    } releaseAtEnd{cancel};
    git::Runner runner = workspaceRunner(gitPath, r.Path);
    // Git fetches nothing, and says nothing, where no remote is set up: that
    // repository was passed over, not brought up to date. Only one without
    // an upstream can lack a remote, so the others pay no extra process.
    if (!readDistance(runner, repoCtx, r)) {
      auto remotes = git::Remotes(runner, repoCtx);
      if (remotes && remotes->empty()) {
        r = skipped(std::move(r), reason::NoRemote);
        return;
      }
    }
  }
  r.OK = true;
}

}  // namespace

model::BulkSyncResult bulkSyncRepo(const base::Context& ctx, const std::string& gitPath,
                                   const std::string& path, std::string_view op,
                                   std::chrono::milliseconds limit) {
  model::BulkSyncResult r = bulkSyncStart(path);
  if (op == model::bulk_sync_op::Fetch) {
    if (bulkFetchRepo(ctx, gitPath, r, limit)) bulkFetchSettle(ctx, gitPath, r, limit);
    return r;
  }
  if (ctx.Done()) return skipped(std::move(r), reason::Cancelled);

  auto [repoCtx, cancel] = base::WithTimeout(ctx, limit);
  struct release {
    base::CancelFunc& fn;
    ~release() { fn(); }
  } releaseAtEnd{cancel};
  auto fail = [&](const base::Err& err) {
    return bulkSyncFailure(std::move(r), repoCtx, ctx, err);
  };

  if (settledAsNoFolder(r, repoCtx, ctx)) return r;

  git::Runner runner = workspaceRunner(gitPath, path);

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
  // workspace keeps no snapshots, so such a repository is left alone. Every
  // name is given whole, as it is (not Git's message: no line of it is cut).
  auto inTheWay = git::IncomingOverUntracked(runner, repoCtx, remote, branch, repo->Root);
  if (!inTheWay) return fail(inTheWay.error());
  if (!inTheWay->empty()) {
    r.Message = "pull would overwrite untracked files: " + base::Join(*inTheWay, ", ");
    return skipped(std::move(r), reason::Dirty);
  }
  if (base::Err err = git::Pull(runner, repoCtx, remote, branch, "ff-only", {})) {
    if (repoCtx.Done()) return fail(err);
    if (readDistance(runner, repoCtx, r)) {
      if (r.Ahead > 0 && r.Behind > 0) {
        r.Reason = reason::Diverged;
        r.Message = bulkSyncDetail(err);
        r.Error = apperr::codes::GitRejected;
        return r;
      }
    }
    return fail(err);
  }

  readDistance(runner, repoCtx, r);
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
  if (rep.Op == model::bulk_sync_op::Fetch) {
    afterFetchLane after([&](size_t i) { bulkFetchSettle(ctx, bin->Path, rep.Results[i], limit); });
    forEachIndex(list.size(), kBulkWorkers, [&](size_t i) {
      if (OnBulkRepo) OnBulkRepo(true);
      const bool fetched = bulkFetchRepo(ctx, bin->Path, rep.Results[i], limit);
      if (OnBulkRepo) OnBulkRepo(false);
      if (fetched) after.add(i);
    });
    after.finish();
  } else {
    forEachIndex(list.size(), kBulkWorkers, [&](size_t i) {
      if (OnBulkRepo) OnBulkRepo(true);
      rep.Results[i] = bulkSyncRepo(ctx, bin->Path, list[i], rep.Op, limit);
      if (OnBulkRepo) OnBulkRepo(false);
    });
  }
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
